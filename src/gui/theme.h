// The theme: the interface colours by key (kColourCount of them), the icon atlas name and the
// piano-roll colours.
#pragma once

#include <SFML/Graphics/Color.hpp>

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Colour keys in table order; the enumerator names are the keys as the theme file stores them.
enum class Colour : int {
    background,
    sidebarbg,
    menubg,
    blockbg,
    sliderbg,
    slideroutline,
    slidervalue,
    title,
    buttonbgA,
    buttonbgB,
    buttontext,
    textinput,
    textinputtext,
    textinputoutline,
    focusoutline,
    buttontoggledbg,
    buttontoggledtext,
    textinputcursor,
    textinputbghover,
    textinputbgfocus,
    textinputoutlinefocus,
    textinputoutlinehover,
    sliderbar,
    sliderbarhover,
    vumeterbarlow,
    vumeterbarmedium,
    vumeterbarhigh,
    vumeterbg,
    vumetertext,
    vumetertextsaturated,
    vumetertopbar,
    patternnote,
    patterninstrument,
    patternvolume,
    patterneffect,
    vumeterlines,
    operatorbg,
    operatorbghover,
    operatortext,
    operatortexthover,
    operatoroutline,
    operatorlinks,
    operatorbgmuted,
    patternrownumbers,
    patternselection,
    moveselectionoutline,
    slidertitle,
    sliderbghover,
    blocktext,
    listitembgfocus,
    listitemtext,
    listitemtextfocus,
    blockbghover,
    scrollbarbg,
    scrollbarcursor,
    scrollbarcursorhover,
    scrollbarcursorclicked,
    patternbg,
    patternbgodd,
    patterncolumseparator,
    buttonbghoverA,
    buttonbghoverB,
    contextmenubg,
    contextmenubghover,
    contextmenutext,
    contextmenutexthover,
    buttontoggledbghover,
    menuitemhover,
    menuitemselect,
    buttonbgclickedA,
    buttonbgclickedB,
    operatorvumeter,
    listbg,
    popupshadow,
    topbarbg,
    scrollbarbghover,
    waveformoffsetbar,
    listoutline,
    subtitle,
    buttonoutline,
    contextmenuoutline,
    Count
};

inline constexpr int kColourCount = static_cast<int>(Colour::Count);
static_assert(kColourCount == 81);

// Key name of a colour, as stored in the theme file.
std::string_view colourKey(Colour colour);
// Index of a key (compared without regard to case, as the ini reader does); -1 when unknown.
int colourIndex(std::string_view key);

// Parses a colour text: red, a comma, then green, blue and alpha separated by any run of spaces,
// commas, dots or hyphens. Missing numbers give green 0, blue 0, alpha 255; each number keeps its
// low 8 bits; text without any number is opaque black. Never fails.
sf::Color parseColour(std::string_view text);

// Whether a colour text is one: at least one digit, and nothing but digits and the separators
// (spaces, tabs, commas, dots, hyphens). A missing key (the empty text) and words are not.
bool colourReadable(std::string_view text);

// The built-in dark theme's colour, which stands in for one a theme file lacks.
sf::Color builtInColour(Colour colour);

// What loading a theme found wrong: how many of the colours were missing or unreadable and took
// the built-in dark theme's values, and the first of their keys.
struct ThemeReport {
    int replaced = 0;
    std::string firstKey;
};

// Looks up (section, key, default) in the theme document; the shell passes the ini reader.
using ThemeLookup = std::function<std::string(std::string_view section, std::string_view key,
                                              std::string_view fallback)>;

struct Theme {
    std::array<sf::Color, kColourCount> colours{};
    std::string iconset = "ui.png";
    std::vector<sf::Color> pianoRollColours = std::vector<sf::Color>(13, sf::Color(127, 127, 127));

    sf::Color operator[](Colour c) const { return colours[static_cast<int>(c)]; }
    sf::Color colour(Colour c) const { return colours[static_cast<int>(c)]; }
    // By key; unknown keys give opaque black.
    sf::Color colour(std::string_view key) const;

    // Fills everything from the theme document: every colour, iconset (default "ui.png") and
    // colorCount piano-roll colours (default 13 of "127,127,127"). A colour that is missing or
    // unreadable (colourReadable) takes the built-in dark theme's value, an unreadable piano-roll
    // colour the grey; the report counts the interface colours replaced.
    ThemeReport load(const ThemeLookup& lookup);
    // The built-in dark theme: its colours, the default atlas name and its 13 piano-roll
    // colours.
    void setDefaults();
};

// The one theme of the run, filled at start-up; widgets read their colours from it.
Theme& theme();

} // namespace quorvel
