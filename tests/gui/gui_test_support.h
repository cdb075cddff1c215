// Shared set-up of the widget tests: the real fonts from the build's themes folder, a theme whose
// every colour is distinct (so a test can tell which key a widget used), and synthetic input.
#pragma once

#include "gui/resources.h"
#include "gui/theme.h"
#include "gui/ui_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace quorvel::test {

// Colour i of the test theme: red i, green 255 - i, blue 7, opaque.
inline sf::Color testColour(Colour c)
{
    const int i = static_cast<int>(c);
    return sf::Color(static_cast<sf::Uint8>(i), static_cast<sf::Uint8>(255 - i), 7, 255);
}

inline std::string themesDir()
{
    const char* bin = std::getenv("QUORVEL_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/themes/";
}

// Loads the fonts once (they must outlive every text) and the test theme.
inline void setUpToolkit()
{
    static const bool loaded = [] {
        UiResources& r = uiResources();
        const std::string dir = themesDir();
        r.fontsLoaded = r.interfaceFont.loadFromFile(dir + "roboto.ttf") &&
                        r.iconFont.loadFromFile(dir + "materialicons.ttf");
        return r.fontsLoaded;
    }();
    ASSERT_TRUE(loaded) << "fonts missing in " << themesDir();
    for (int i = 0; i < kColourCount; ++i)
        theme().colours[static_cast<std::size_t>(i)] = testColour(static_cast<Colour>(i));
}

// A frame's input with the mouse at (x, y) of a 1366 x 768 window showing mainView 1:1.
inline UiInput inputAt(int x, int y)
{
    UiInput in;
    in.windowSize = {1366, 768};
    in.mainView = sf::View(sf::FloatRect(0, 0, 1366, 768));
    in.logicalWidth = 1366;
    in.logicalHeight = 768;
    in.mousePixel = {x, y};
    in.mouseX = x;
    in.mouseY = y;
    return in;
}

// Moves the mouse and clears the one-frame flags, as the frame loop does between frames.
inline void nextFrame(UiInput& in, int x, int y)
{
    in.beginFrame();
    in.mousePixel = {x, y};
    in.mouseX = x;
    in.mouseY = y;
}

class ToolkitTest : public ::testing::Test {
  protected:
    void SetUp() override { setUpToolkit(); }
};

} // namespace quorvel::test
