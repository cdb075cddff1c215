// A pattern editor on a fake shell with the real fonts and the test theme, a song of one
// pattern, and helpers that feed it frames of synthetic input.
#pragma once

#include "../../gui/gui_test_support.h"
#include "../fake_shell.h"

#include "editors/pattern/pattern_editor.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "gui/popup.h"

#include <SFML/Window/Keyboard.hpp>

#include <memory>

namespace quorvel::test {

class PatternScreenTest : public ToolkitTest {
  protected:
    void SetUp() override
    {
        ToolkitTest::SetUp();
        UiResources& r = uiResources();
        if (r.condensedFont.getInfo().family.empty())
            r.condensedFont.loadFromFile(themesDir() + "roboto_condensed.ttf");
        shell.inputRecord = inputAt(0, 0);
        useSong(64);
    }

    // A fresh song of one pattern of `rows` rows and one instrument.
    void useSong(int rows)
    {
        FmEngine& e = shell.engine();
        newSong(e);
        if (e.patternCount == 0)
            ASSERT_TRUE(insertPattern(e, uint32_t(rows), 0));
        else
            ASSERT_TRUE(resizePattern(e, 0, uint32_t(rows), false));
        ASSERT_TRUE(setInstrumentCount(e, 1));
        editor = std::make_unique<PatternEditor>(shell);
        editor->resize(1366, 768);
        editor->refreshSong();
        editor->draw();
    }

    // One frame: the mouse at a screen position, the flags set by `prepare`, then update and
    // draw, as the frame loop runs them.
    template <typename F> void frame(int x, int y, F prepare)
    {
        UiInput& in = shell.inputRecord;
        nextFrame(in, x, y);
        in.mouseMain = sf::Vector2f(float(x), float(y));
        in.mouseRight = in.mouseIn(sf::View(sf::FloatRect(1280 - 1366, 0, 1366, 768)));
        prepare(in);
        editor->update();
        editor->draw();
    }
    void frame(int x, int y)
    {
        frame(x, y, [](UiInput&) {});
    }

    void key(sf::Keyboard::Key code, bool shift = false, bool control = false)
    {
        ScreenEvent e;
        e.type = ScreenEvent::Type::KeyPressed;
        e.key = code;
        e.shift = shift;
        e.control = control;
        editor->handleEvent(e);
    }

    // The screen position of a cell's centre while the grid is not scrolled sideways.
    sf::Vector2i cellOnScreen(int column, int row) const
    {
        const PatternGeometry& g = editor->geometry();
        const sf::View& v = editor->views().grid;
        const float worldTop = v.getCenter().y - v.getSize().y / 2;
        const float worldLeft = v.getCenter().x - v.getSize().x / 2;
        return {int(float(g.rowNumberWidth()) + (float(column) + 0.5f) * float(g.cellWidthUnit) -
                    worldLeft),
                int(168.96f + (float(row) + 0.5f) * float(g.rowHeight) - worldTop)};
    }

    void typeText(const char* text)
    {
        frame(0, 0, [&](UiInput& in) {
            for (const char* c = text; *c; ++c)
                in.pushTyped(char32_t(*c));
        });
    }
    void click(sf::Vector2i at, bool shift = false)
    {
        frame(at.x, at.y, [&](UiInput& in) {
            in.leftPressed = true;
            in.leftHeld = true;
            if (shift)
                in.setKey(UiKey::Shift);
        });
        frame(at.x, at.y, [](UiInput& in) {
            in.leftReleased = true;
            in.leftHeld = false;
        });
    }

    FakeShell shell;
    Popup& popup = shell.popupRecord;
    std::unique_ptr<PatternEditor> editor;
};

} // namespace quorvel::test
