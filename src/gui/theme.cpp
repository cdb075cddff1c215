/*
 * Turns the text of a theme document into the colours, icon atlas name and piano-roll list that
 * widgets draw with. The key table and the dark colour table share the index order of Colour, so
 * one integer links a key, its fallback and its slot in Theme::colours. Theme::load fetches the
 * text of a key, lets colourReadable judge it, then either parses it or takes the dark value and
 * counts it in the report. Theme::setDefaults fills the same members without a document. Both
 * overwrite the object in place, and theme() hands out the shared instance.
 */
#include "gui/theme.h"

#include <cctype>
#include <cstdint>
#include <string>

namespace quorvel {
namespace {

// The position of a key is its Colour value, so a new key goes in the same place here, in the enum
// and in kDarkColours. Too many keys fail to compile, but one too few would only leave an empty
// key at the end.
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

// The built-in dark theme: what a colour that a theme file lacks or cannot give is drawn with, so a
// damaged theme can never leave text black on black. The same values as themes/dark.ini.
struct Rgba {
    // Channels stand in the order the sf::Color constructor takes them; alpha 255 is opaque.
    uint8_t r, g, b, a;
};
// Rows are matched to keys by position alone; the names beside them are for the reader and nothing
// checks them. Two rows are translucent, patternselection (alpha 90) and popupshadow (alpha 110),
// so that what lies beneath shows through.
constexpr Rgba kDarkColours[] = {
    {30, 32, 38, 255},    // background
    {38, 41, 48, 255},    // sidebarbg
    {38, 41, 48, 255},    // menubg
    {44, 47, 56, 255},    // blockbg
    {58, 62, 74, 255},    // sliderbg
    {120, 170, 230, 255}, // slideroutline
    {240, 242, 248, 255}, // slidervalue
    {132, 186, 255, 255}, // title
    {78, 84, 100, 255},   // buttonbgA
    {60, 65, 78, 255},    // buttonbgB
    {242, 244, 250, 255}, // buttontext
    {24, 26, 31, 255},    // textinput
    {232, 234, 240, 255}, // textinputtext
    {84, 90, 106, 255},   // textinputoutline
    {110, 170, 240, 255}, // focusoutline
    {48, 98, 164, 255},   // buttontoggledbg
    {255, 255, 255, 255}, // buttontoggledtext
    {150, 200, 255, 255}, // textinputcursor
    {34, 37, 44, 255},    // textinputbghover
    {20, 22, 27, 255},    // textinputbgfocus
    {110, 170, 240, 255}, // textinputoutlinefocus
    {110, 130, 160, 255}, // textinputoutlinehover
    {38, 76, 136, 255},   // sliderbar
    {44, 84, 150, 255},   // sliderbarhover
    {70, 200, 110, 255},  // vumeterbarlow
    {232, 200, 64, 255},  // vumeterbarmedium
    {236, 72, 60, 255},   // vumeterbarhigh
    {24, 26, 31, 255},    // vumeterbg
    {200, 205, 216, 255}, // vumetertext
    {255, 112, 100, 255}, // vumetertextsaturated
    {240, 240, 240, 255}, // vumetertopbar
    {236, 239, 246, 255}, // patternnote
    {120, 200, 255, 255}, // patterninstrument
    {132, 230, 152, 255}, // patternvolume
    {255, 180, 100, 255}, // patterneffect
    {90, 96, 110, 255},   // vumeterlines
    {52, 56, 68, 255},    // operatorbg
    {66, 72, 88, 255},    // operatorbghover
    {236, 239, 246, 255}, // operatortext
    {255, 255, 255, 255}, // operatortexthover
    {110, 170, 240, 255}, // operatoroutline
    {160, 170, 192, 255}, // operatorlinks
    {40, 42, 48, 255},    // operatorbgmuted
    {150, 156, 172, 255}, // patternrownumbers
    {90, 150, 230, 90},   // patternselection
    {255, 200, 90, 255},  // moveselectionoutline
    {200, 205, 216, 255}, // slidertitle
    {68, 73, 88, 255},    // sliderbghover
    {218, 221, 230, 255}, // blocktext
    {48, 98, 164, 255},   // listitembgfocus
    {218, 221, 230, 255}, // listitemtext
    {255, 255, 255, 255}, // listitemtextfocus
    {52, 56, 66, 255},    // blockbghover
    {36, 39, 46, 255},    // scrollbarbg
    {84, 90, 106, 255},   // scrollbarcursor
    {104, 112, 130, 255}, // scrollbarcursorhover
    {120, 170, 230, 255}, // scrollbarcursorclicked
    {26, 28, 33, 255},    // patternbg
    {37, 40, 48, 255},    // patternbgodd
    {52, 56, 66, 255},    // patterncolumseparator
    {92, 100, 120, 255},  // buttonbghoverA
    {72, 78, 94, 255},    // buttonbghoverB
    {48, 52, 62, 255},    // contextmenubg
    {48, 98, 164, 255},   // contextmenubghover
    {226, 229, 237, 255}, // contextmenutext
    {255, 255, 255, 255}, // contextmenutexthover
    {56, 110, 180, 255},  // buttontoggledbghover
    {255, 214, 150, 255}, // menuitemhover
    {110, 170, 240, 255}, // menuitemselect
    {52, 100, 166, 255},  // buttonbgclickedA
    {44, 86, 146, 255},   // buttonbgclickedB
    {110, 210, 140, 255}, // operatorvumeter
    {24, 26, 31, 255},    // listbg
    {0, 0, 0, 110},       // popupshadow
    {40, 43, 51, 255},    // topbarbg
    {44, 48, 56, 255},    // scrollbarbghover
    {255, 180, 100, 255}, // waveformoffsetbar
    {70, 76, 90, 255},    // listoutline
    {255, 190, 112, 255}, // subtitle
    {126, 134, 154, 255}, // buttonoutline
    {126, 134, 154, 255}, // contextmenuoutline
};
// The table states no bound, so its length is the number of rows written and this check catches a
// missing or extra one. With a bound of kColourCount a missing row would quietly become
// transparent black. Two swapped rows still pass.
static_assert(sizeof kDarkColours / sizeof kDarkColours[0] == kColourCount,
              "one built-in colour per key");
// Used by setDefaults only: load replaces an unreadable piano-roll colour with grey, not with an
// entry from here.
constexpr Rgba kDarkPianoRoll[] = {
    {240, 110, 100, 255}, {245, 165, 80, 255},  {235, 215, 90, 255},  {160, 220, 90, 255},
    {90, 205, 130, 255},  {80, 205, 200, 255},  {100, 170, 245, 255}, {150, 140, 245, 255},
    {205, 120, 235, 255}, {240, 120, 185, 255}, {200, 170, 130, 255}, {170, 200, 215, 255},
    {215, 215, 215, 255},
};
// Derived from the table, so adding or removing a colour above needs no other change in
// setDefaults.
constexpr int kDarkPianoRollCount = int(sizeof kDarkPianoRoll / sizeof kDarkPianoRoll[0]);

sf::Color colourOf(const Rgba& c)
{
    return sf::Color(c.r, c.g, c.b, c.a);
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
// The hyphen separates and is never a minus sign, and the dot is no decimal point: "10,20.30-40"
// reads as the four numbers 10, 20, 30 and 40.
bool isSeparator(char c)
{
    return c == ' ' || c == ',' || c == '.' || c == '-';
}

// Reads decimal digits at pos into an unsigned accumulator (wrapping is harmless: only the low
// 8 bits are kept). A number without digits reads as 0.
unsigned readNumber(std::string_view text, std::size_t& pos)
{
    // pos is shared with the caller and ends on the first character that is not a digit, which is
    // where parseColour goes on. Without a digit at pos it does not move.
    unsigned value = 0;
    while (pos < text.size() && isDigit(text[pos]))
        value = value * 10u + static_cast<unsigned>(text[pos++] - '0');
    return value;
}

// Serves the piano-roll colour count. "12abc" gives 12, "abc" gives 0 and "-5" gives -5, which
// load then raises to 0.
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
    // The limit on value keeps the multiplication far from overflow: 99999 can still take one
    // digit, so the largest result is 999999, and further digits are ignored. A number cut short
    // this way is at least 100000, still well above the 256 that load allows.
    while (i < text.size() && isDigit(text[i]) && value < 100000)
        value = value * 10 + (text[i++] - '0');
    return negative ? -value : value;
}

} // namespace

std::string_view colourKey(Colour colour)
{
    // An enum can hold Colour::Count or any other int, so the index is checked before the table is
    // read; outside the range the key is empty.
    const int i = static_cast<int>(colour);
    return i >= 0 && i < kColourCount ? kKeys[i] : std::string_view();
}

// Scans the table in order and returns the first match, so "buttonbga" finds buttonbgA at index 8.
// The answer indexes kKeys, kDarkColours and Theme::colours alike.
int colourIndex(std::string_view key)
{
    for (int i = 0; i < kColourCount; ++i) {
        const std::string_view k = kKeys[i];
        // Equal lengths are what make key[j] valid in the loop below, and they keep a prefix such
        // as "slider" from matching "sliderbg".
        if (k.size() != key.size())
            continue;
        bool same = true;
        // The casts matter: std::tolower is undefined for negative values other than EOF, which a
        // plain char above 127 can be. The loop ends at the first difference.
        for (std::size_t j = 0; j < k.size() && same; ++j)
            same = std::tolower(static_cast<unsigned char>(k[j])) ==
                   std::tolower(static_cast<unsigned char>(key[j]));
        if (same)
            return i;
    }
    return -1;
}

// Accepts more than colourReadable does, because it simply stops at the first thing it cannot use.
// "300,20.30" gives red 44 (300 modulo 256), green 20, blue 30 and alpha 255.
sf::Color parseColour(std::string_view text)
{
    std::size_t pos = 0;
    bool anyDigit = false;
    for (char c : text)
        anyDigit = anyDigit || isDigit(c);
    if (!anyDigit)
        return sf::Color(0, 0, 0, 255);

    // Holds red, green, blue and alpha. Numbers that the text does not reach keep these values, so
    // a colour without alpha is opaque.
    unsigned values[4] = {0, 0, 0, 255};
    while (pos < text.size() && text[pos] == ' ')
        ++pos;
    // With no digits here red is 0 and pos stays put, so ",20" still reads as red 0, green 20.
    values[0] = readNumber(text, pos);
    // Only a comma right after the red number opens the other numbers: "10 20 30" is red 10.
    if (pos < text.size() && text[pos] == ',') {
        for (int n = 1; n < 4 && pos < text.size(); ++n) {
            // Takes a whole run of separators, so doubled ones leave no empty number between them:
            // "10,,20" sets green to 20, not blue.
            while (pos < text.size() && isSeparator(text[pos]))
                ++pos;
            // Stops at the end of the text or at a foreign character, keeping the numbers read so
            // far: "10,20,x" gives 10, 20, 0, 255.
            if (pos >= text.size() || !isDigit(text[pos]))
                break;
            values[n] = readNumber(text, pos);
        }
    }
    // Masking wraps a number that is too large instead of clamping it: 256 becomes 0, not 255.
    return sf::Color(
        static_cast<sf::Uint8>(values[0] & 0xFF), static_cast<sf::Uint8>(values[1] & 0xFF),
        static_cast<sf::Uint8>(values[2] & 0xFF), static_cast<sf::Uint8>(values[3] & 0xFF));
}

// Each call searches the key table through colourIndex, ignoring case. The overloads that take a
// Colour index the array directly and suit code that knows its colour in advance.
sf::Color Theme::colour(std::string_view key) const
{
    const int i = colourIndex(key);
    return i >= 0 ? colours[static_cast<std::size_t>(i)] : sf::Color::Black;
}

// Looks at the characters, not at their arrangement. "#102030" and "10,20,30 red" are refused,
// though parseColour would return something for both; "10 20 30" is accepted, and parseColour then
// reads red 10 alone.
bool colourReadable(std::string_view text)
{
    bool anyDigit = false;
    for (char c : text) {
        if (!isDigit(c) && !isSeparator(c) && c != '\t')
            return false;
        anyDigit = anyDigit || isDigit(c);
    }
    return anyDigit;
}

// Reads the constant table and not the loaded theme, so the result is the same before and after
// load. A value outside the table, Colour::Count included, gives opaque black.
sf::Color builtInColour(Colour colour)
{
    const int i = static_cast<int>(colour);
    return i >= 0 && i < kColourCount ? colourOf(kDarkColours[i]) : sf::Color::Black;
}

// Writes each colour slot whether or not its key is present, so nothing of an earlier theme
// remains. An empty lookup throws std::bad_function_call at the first key, before any member has
// changed.
ThemeReport Theme::load(const ThemeLookup& lookup)
{
    ThemeReport report;
    for (int i = 0; i < kColourCount; ++i) {
        // An absent key reads as the empty text, which is no colour.
        const std::string text = lookup("theme", kKeys[i], "");
        // The test has to come first, because parseColour reports no failure: a word such as "red"
        // would come back as opaque black and never reach the report.
        if (colourReadable(text)) {
            colours[static_cast<std::size_t>(i)] = parseColour(text);
            continue;
        }
        colours[static_cast<std::size_t>(i)] = colourOf(kDarkColours[i]);
        // The old value of the counter is compared, so firstKey is set at the first replacement
        // only, while the count goes on rising.
        if (report.replaced++ == 0)
            report.firstKey = kKeys[i];
    }
    // Taken as it stands: the name is not checked here and does not count in the report.
    iconset = lookup("theme", "iconset", "ui.png");
    // An absent count and a damaged one differ: the fallback text gives 13 colours, while a word
    // reads as 0 and leaves the list empty. Code that indexes pianoRollColours must allow for
    // that.
    int count = toInt(lookup("pianoRollColors", "colorCount", "13"));
    // A damaged count must not make the interface allocate without bound.
    if (count < 0)
        count = 0;
    if (count > 256)
        count = 256;
    // The loop appends, so without this the entries from the member's initial value or an earlier
    // load would stay in front.
    pianoRollColours.clear();
    for (int i = 0; i < count; ++i) {
        // The keys are the decimal indices "0", "1" and so on. The string from to_string lives
        // only until this statement ends, so the lookup must not keep the view it is given.
        const std::string text = lookup("pianoRollColors", std::to_string(i), "127,127,127");
        // Grey replacements are left out of the report, which speaks for the interface colours
        // alone.
        pianoRollColours.push_back(colourReadable(text) ? parseColour(text)
                                                        : sf::Color(127, 127, 127));
    }
    return report;
}

// Differs from loading an empty document in the piano roll: here it gets its own 13 colours, there
// 13 greys.
void Theme::setDefaults()
{
    for (int i = 0; i < kColourCount; ++i)
        colours[static_cast<std::size_t>(i)] = colourOf(kDarkColours[i]);
    iconset = "ui.png";
    pianoRollColours.clear();
    for (int i = 0; i < kDarkPianoRollCount; ++i)
        pianoRollColours.push_back(colourOf(kDarkPianoRoll[i]));
}

Theme& theme()
{
    // Built on the first call, which C++ makes safe between threads; later reads and writes
    // through the reference are not synchronised. Until load or setDefaults has run, the interface
    // colours are all opaque black, the sf::Color default, and the piano roll holds 13 greys.
    static Theme instance;
    return instance;
}

} // namespace quorvel
