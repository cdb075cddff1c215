/*
 * Pins how theme text becomes colours. The parameterised cases feed single strings to parseColour,
 * and the key tests check that names and enum positions agree. The load tests hand Theme::load a
 * lookup function of section, key and fallback, so a plain map can stand in for an ini file and
 * each missing or garbage entry can be set up by hand. The last test runs the same load over the
 * real theme files and compares the dark one with the built-in defaults, so a change to either has
 * to be made in both.
 */
#include "config/ini_document.h"
#include "gui/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <set>
#include <string>

namespace quorvel {
namespace {

// One row of the table below; name is only printed when the row fails.
struct ColourCase {
    const char* name;
    const char* text;
    sf::Color expected;
};

class ParseColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ParseColour, ReadsTheThemeForm)
{
    const ColourCase& c = GetParam();
    EXPECT_EQ(parseColour(c.text), c.expected) << c.name;
}

// Red ends only at a comma, so "10 20 30" gives red 10 and leaves green and blue at 0. After that,
// runs of spaces, commas, dots and minus signs all separate, so "-2" reads as 2, not as a
// negative. Numbers keep their low 8 bits: 300 - 256 = 44, and 511 gives 255. Alpha is 255 unless
// a fourth number is present.
INSTANTIATE_TEST_SUITE_P(
    Texts, ParseColour,
    ::testing::Values(
        ColourCase{"green after the comma", "0,255", sf::Color(0, 255, 0, 255)},
        ColourCase{"no comma after red keeps only red", "10 20 30", sf::Color(10, 0, 0, 255)},
        ColourCase{"low 8 bits of each number", "300,0,0", sf::Color(44, 0, 0, 255)},
        ColourCase{"empty is opaque black", "", sf::Color(0, 0, 0, 255)},
        ColourCase{"separators only are opaque black", " ,.-", sf::Color(0, 0, 0, 255)},
        ColourCase{"red alone", "255", sf::Color(255, 0, 0, 255)},
        ColourCase{"spaced with alpha", "40, 40, 40, 128", sf::Color(40, 40, 40, 128)},
        ColourCase{"runs of mixed separators", "1,-2 .. 3--4", sf::Color(1, 2, 3, 4)},
        ColourCase{"numbers after the fourth ignored", "1,2,3,4,5", sf::Color(1, 2, 3, 4)},
        ColourCase{"missing red digits read as 0", ",9", sf::Color(0, 9, 0, 255)},
        ColourCase{"wrapping at 256", "256,257,511", sf::Color(0, 1, 255, 255)}));

TEST(ThemeKeys, EveryKeyFindsItsColourWithoutRegardToCase)
{
    // The round trip also proves that no two keys differ only in case: such a pair would share one
    // index, and one of them would fail here.
    for (int i = 0; i < kColourCount; ++i) {
        const std::string key(colourKey(static_cast<Colour>(i)));
        EXPECT_EQ(colourIndex(key), i) << key;
        std::string upper = key;
        for (char& ch : upper)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(colourIndex(upper), i) << upper;
    }
    EXPECT_EQ(colourKey(Colour::background), "background");
    EXPECT_EQ(colourKey(Colour::subtitle), "subtitle");
    EXPECT_EQ(colourKey(Colour::buttonbgA), "buttonbgA");
    // Fixes one position in the middle of the table, so inserting or removing a colour before it
    // shows up here.
    EXPECT_EQ(colourIndex("patternbgodd"), 58);
    EXPECT_EQ(colourIndex("nosuchkey"), -1);
}

using Doc = std::map<std::string, std::string>; // "section/key" -> value

ThemeLookup lookupIn(const Doc& doc)
{
    // The map is captured by reference and must outlive the returned function. A missing entry
    // yields the caller's fallback, which is how load can tell what to use instead.
    return [&doc](std::string_view section, std::string_view key, std::string_view fallback) {
        const auto it = doc.find(std::string(section) + "/" + std::string(key));
        return it != doc.end() ? it->second : std::string(fallback);
    };
}

TEST(ThemeLoad, FillsColoursAtlasNameAndPianoRollColours)
{
    const Doc doc = {{"theme/background", "12,34,56"},
                     {"theme/listoutline", "1,2,3,4"},
                     {"theme/iconset", "other.png"},
                     {"pianoRollColors/colorCount", "2"},
                     {"pianoRollColors/0", "255,0,0"}};
    Theme t;
    t.load(lookupIn(doc));
    EXPECT_EQ(t[Colour::background], sf::Color(12, 34, 56));
    EXPECT_EQ(t.colour("LISTOUTLINE"), sf::Color(1, 2, 3, 4));
    EXPECT_EQ(t[Colour::focusoutline], builtInColour(Colour::focusoutline))
        << "a missing key takes the built-in dark theme's colour";
    EXPECT_EQ(t.iconset, "other.png");
    ASSERT_EQ(t.pianoRollColours.size(), 2u);
    EXPECT_EQ(t.pianoRollColours[0], sf::Color(255, 0, 0));
    // The count says 2 but only index 0 is given, so index 1 has to be filled in.
    EXPECT_EQ(t.pianoRollColours[1], sf::Color(127, 127, 127))
        << "a missing index reads 127,127,127";
}

TEST(ThemeLoad, WithoutPianoRollSectionGivesThirteenGreys)
{
    const Doc doc = {{"theme/background", "1,1,1"}};
    Theme t;
    t.load(lookupIn(doc));
    ASSERT_EQ(t.pianoRollColours.size(), 13u);
    for (const sf::Color& c : t.pianoRollColours)
        EXPECT_EQ(c, sf::Color(127, 127, 127));
    EXPECT_EQ(t.iconset, "ui.png");
}

TEST(ThemeLoad, DamagedColourCountStaysBounded)
{
    // A negative, a huge and a non-numeric count. Only the upper bound is checked, not the size
    // each one ends up with.
    for (const char* count : {"-5", "999999999", "lots"}) {
        const Doc doc = {{"pianoRollColors/colorCount", count}};
        Theme t;
        t.load(lookupIn(doc));
        EXPECT_LE(t.pianoRollColours.size(), 256u) << count;
    }
}

// A missing theme file gives the built-in dark theme, never a black window.
TEST(ThemeLoad, DefaultsOfAMissingFileAreTheBuiltInDarkTheme)
{
    Theme t;
    // Start from values that are not the defaults, so that setDefaults must overwrite each one to
    // pass.
    t.colours.fill(sf::Color::Red);
    t.iconset = "x.png";
    t.setDefaults();
    for (int i = 0; i < kColourCount; ++i)
        EXPECT_EQ(t.colours[size_t(i)], builtInColour(Colour(i))) << colourKey(Colour(i));
    EXPECT_NE(t[Colour::background], t[Colour::blocktext]);
    EXPECT_EQ(t.iconset, "ui.png");
    EXPECT_EQ(t.pianoRollColours.size(), 13u);

    // An empty document (the file could not be read) says that every colour was replaced.
    Theme empty;
    // The temporary map lives until the end of this full expression, which covers the whole load
    // call.
    const ThemeReport report = empty.load(lookupIn({}));
    EXPECT_EQ(report.replaced, kColourCount);
    EXPECT_EQ(report.firstKey, "background");
    EXPECT_EQ(empty.colours, t.colours);
}

// Each colour that is missing or garbage falls back on its own; readable ones, however odd their
// form, keep what the theme says.
TEST(ThemeLoad, MissingOrGarbageColoursFallBackOneByOne)
{
    const Doc doc = {{"theme/background", "10 20 30"},  // red alone, as the form reads it
                     {"theme/blocktext", "white"},      // words
                     {"theme/title", "#ff8000"},        // another program's form
                     {"theme/subtitle", "12,x,3"},      // a letter in the numbers
                     {"theme/listbg", ",9"},            // red's digits missing: still a colour
                     {"theme/focusoutline", " , - . "}, // separators only
                     {"pianoRollColors/colorCount", "2"},
                     {"pianoRollColors/0", "blue"}};
    Theme t;
    const ThemeReport report = t.load(lookupIn(doc));
    EXPECT_EQ(t[Colour::background], sf::Color(10, 0, 0));
    EXPECT_EQ(t[Colour::listbg], sf::Color(0, 9, 0));
    for (Colour c : {Colour::blocktext, Colour::title, Colour::subtitle, Colour::focusoutline,
                     Colour::sidebarbg})
        EXPECT_EQ(t[c], builtInColour(c)) << colourKey(c);
    // Every key less the two readable ones.
    EXPECT_EQ(report.replaced, kColourCount - 2);
    // Background was readable, so the first replaced key is now sidebarbg, which the document
    // lacks.
    EXPECT_EQ(report.firstKey, "sidebarbg");
    EXPECT_EQ(t.pianoRollColours[0], sf::Color(127, 127, 127));
    // One stray character makes the whole text unreadable, even after complete numbers: a trailing
    // newline is refused, while the leading tab below is accepted.
    for (const char* text : {"", "abc", "1,2,3;", "255\n"})
        EXPECT_FALSE(colourReadable(text)) << text;
    for (const char* text : {"0", "1,2,3,4", "1 - 2 . 3", "\t7,7,7"})
        EXPECT_TRUE(colourReadable(text)) << text;
}

// The shipped themes and this table must name the same keys: a key spelled differently on one
// side silently turns that colour black.
TEST(ThemeLoad, ShippedThemesDefineEveryKey)
{
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    for (const char* name : {"dark.ini", "light.ini"}) {
        IniDocument doc;
        ASSERT_TRUE(doc.loadFile(std::string(source) + "/themes/" + name).ok) << name;
        std::set<std::string> missing;
        Theme t;
        // Wraps the document's own lookup to record each key that load asks for and the file
        // lacks, so the list of keys comes from load itself and needs no copy here.
        t.load([&](std::string_view section, std::string_view key, std::string_view fallback) {
            if (!doc.has(section, key))
                missing.insert(std::string(section) + "/" + std::string(key));
            return doc.value(section, key, fallback);
        });
        // The message is evaluated only on failure, when the set has at least one element, so
        // begin() is never dereferenced on an empty set.
        EXPECT_TRUE(missing.empty()) << name << " lacks " << *missing.begin();
        EXPECT_EQ(t.pianoRollColours.size(), 13u) << name;
        EXPECT_NE(t[Colour::background], t[Colour::blocktext]) << name;
        // The built-in colours are the shipped dark theme's.
        if (std::string(name) == "dark.ini") {
            Theme builtIn;
            builtIn.setDefaults();
            for (int i = 0; i < kColourCount; ++i)
                EXPECT_EQ(t.colours[size_t(i)], builtIn.colours[size_t(i)]) << colourKey(Colour(i));
            EXPECT_EQ(t.pianoRollColours, builtIn.pianoRollColours);
        }
    }
}

} // namespace
} // namespace quorvel
