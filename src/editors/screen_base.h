// What the five screens share: the shell, the logical size and the background of the screen area
// below the top bar.
#pragma once

#include "editors/state.h"
#include "gui/theme.h"

namespace quorvel {

class ScreenBase : public State {
  public:
    void draw() override;
    void update() override {}
    void activate() override {}
    void handleEvent(const ScreenEvent& event) override;

    // The logical size changed (the screens that lay out against the window's size).
    void resize(int width, int height);
    int width() const { return m_width; }
    int height() const { return m_height; }
    Colour backgroundColour() const { return m_background; }

  protected:
    ScreenBase(ScreenShell& shell, Colour background) : m_shell(shell), m_background(background) {}
    ~ScreenBase() override = default;

    // Whether computer-keyboard notes play now; the screens with text fields say no while one of
    // them has the keyboard focus.
    virtual bool allowNotes() const { return true; }

    // The background quad of the screen area below the top bar, into the batch.
    void addBackground(DrawBatch& batch) const;

    ScreenShell& m_shell;

  private:
    Colour m_background;
    int m_width = 1366;
    int m_height = 768;
};

} // namespace quorvel
