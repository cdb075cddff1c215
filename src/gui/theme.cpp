#include "gui/theme.h"

#include <cctype>
#include <string>

namespace quorvel {
namespace {

constexpr std::string_view kKeys[kColourCount] = {"background",
                                                  "sidebarbg",
                                                  "menubg",
                                                  "blockbg",
                                                  "sliderbg",
                                                  "slideroutline",
                                                  "slidervalue",
                                                  "title",
                                                  "buttonbgA",
                                                  "buttonbgB",
                                                  "buttontext",
                                                  "textinput",
                                                  "textinputtext",
                                                  "textinputoutline",
                                                  "focusoutline",
                                                  "buttontoggledbg",
                                                  "buttontoggledtext",
                                                  "textinputcursor",
                                                  "textinputbghover",
                                                  "textinputbgfocus",
                                                  "textinputoutlinefocus",
                                                  "textinputoutlinehover",
                                                  "sliderbar",
                                                  "sliderbarhover",
                                                  "vumeterbarlow",
                                                  "vumeterbarmedium",
                                                  "vumeterbarhigh",
                                                  "vumeterbg",
                                                  "vumetertext",
                                                  "vumetertextsaturated",
                                                  "vumetertopbar",
                                                  "patternnote",
                                                  "patterninstrument",
                                                  "patternvolume",
                                                  "patterneffect",
                                                  "vumeterlines",
                                                  "operatorbg",
                                                  "operatorbghover",
                                                  "operatortext",
                                                  "operatortexthover",
                                                  "operatoroutline",
                                                  "operatorlinks",
                                                  "operatorbgmuted",
                                                  "patternrownumbers",
                                                  "patternselection",
                                                  "moveselectionoutline",
                                                  "slidertitle",
                                                  "sliderbghover",
                                                  "blocktext",
                                                  "listitembgfocus",
                                                  "listitemtext",
                                                  "listitemtextfocus",
                                                  "blockbghover",
                                                  "scrollbarbg",
                                                  "scrollbarcursor",
                                                  "scrollbarcursorhover",
                                                  "scrollbarcursorclicked",
                                                  "patternbg",
                                                  "patternbgodd",
                                                  "patterncolumseparator",
                                                  "buttonbghoverA",
                                                  "buttonbghoverB",
                                                  "contextmenubg",
                                                  "contextmenubghover",
                                                  "contextmenutext",
                                                  "contextmenutexthover",
                                                  "buttontoggledbghover",
                                                  "menuitemhover",
                                                  "menuitemselect",
                                                  "buttonbgclickedA",
                                                  "buttonbgclickedB",
                                                  "operatorvumeter",
                                                  "listbg",
                                                  "popupshadow",
                                                  "topbarbg",
                                                  "scrollbarbghover",
                                                  "waveformoffsetbar",
                                                  "listoutline",
                                                  "subtitle",
                                                  "buttonoutline",
                                                  "contextmenuoutline"};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '.' || c == '-';
}

// Reads decimal digits at pos into an unsigned accumulator (wrapping is harmless: only the low
// 8 bits are kept). A number without digits reads as 0.
unsigned readNumber(std::string_view text, std::size_t& pos)
{
    unsigned value = 0;
    while (pos < text.size() && isDigit(text[pos]))
        value = value * 10u + static_cast<unsigned>(text[pos++] - '0');
    return value;
}

int toInt(const std::string& text)
{
    // Decimal conversion as the settings reader does it: leading digits, anything else is 0.
    int value = 0;
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    while (i < text.size() && isDigit(text[i]) && value < 100000)
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

} // namespace

std::string_view colourKey(Colour colour)
{
    const int i = static_cast<int>(colour);
    return i >= 0 && i < kColourCount ? kKeys[i] : std::string_view();
}

int colourIndex(std::string_view key)
{
    for (int i = 0; i < kColourCount; ++i) {
        const std::string_view k = kKeys[i];
        if (k.size() != key.size())
            continue;
        bool same = true;
        for (std::size_t j = 0; j < k.size() && same; ++j)
            same = std::tolower(static_cast<unsigned char>(k[j])) ==
                   std::tolower(static_cast<unsigned char>(key[j]));
        if (same)
            return i;
    }
    return -1;
}

sf::Color parseColour(std::string_view text)
{
    std::size_t pos = 0;
    bool anyDigit = false;
    for (char c : text)
        anyDigit = anyDigit || isDigit(c);
    if (!anyDigit)
        return sf::Color(0, 0, 0, 255);

    unsigned values[4] = {0, 0, 0, 255};
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    values[0] = readNumber(text, pos);
    // Only a comma right after the red number opens the other numbers: "10 20 30" is red 10.
    if (pos < text.size() && text[pos] == ',') {
        for (int n = 1; n < 4 && pos < text.size(); ++n) {
            while (pos < text.size() && isSeparator(text[pos]))
                ++pos;
            if (pos >= text.size() || !isDigit(text[pos]))
                break;
            values[n] = readNumber(text, pos);
        }
    }
    return sf::Color(
        static_cast<sf::Uint8>(values[0] & 0xFF), static_cast<sf::Uint8>(values[1] & 0xFF),
        static_cast<sf::Uint8>(values[2] & 0xFF), static_cast<sf::Uint8>(values[3] & 0xFF));
}

sf::Color Theme::colour(std::string_view key) const
{
    const int i = colourIndex(key);
    return i >= 0 ? colours[static_cast<std::size_t>(i)] : sf::Color::Black;
}

void Theme::load(const ThemeLookup& lookup)
{
    for (int i = 0; i < kColourCount; ++i)
        colours[static_cast<std::size_t>(i)] = parseColour(lookup("theme", kKeys[i], "0,0,0"));
    iconset = lookup("theme", "iconset", "ui.png");
    int count = toInt(lookup("pianoRollColors", "colorCount", "13"));
    // A damaged count must not make the interface allocate without bound.
    if (count < 0)
        count = 0;
    if (count > 256)
        count = 256;
    pianoRollColours.clear();
    for (int i = 0; i < count; ++i)
        pianoRollColours.push_back(
            parseColour(lookup("pianoRollColors", std::to_string(i), "127,127,127")));
}

void Theme::setDefaults()
{
    colours.fill(sf::Color(0, 0, 0, 255));
    iconset = "ui.png";
    pianoRollColours.assign(13, sf::Color(127, 127, 127));
}

Theme& theme()
{
    static Theme instance;
    return instance;
}

} // namespace quorvel
