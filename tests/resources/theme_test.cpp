// The theme files: every colour key present and well formed, and every text colour readable on
// the backgrounds it is drawn on (WCAG contrast of at least 4.5:1).
#include "ini_reader.h"
#include "resource_paths.h"

#include "gui/theme.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace quorvel::test;

namespace {

// The keys the program reads, in the order of its colour table.
std::vector<std::string> colourKeys()
{
    std::vector<std::string> keys;
    for (int i = 0; i < quorvel::kColourCount; ++i)
        keys.emplace_back(quorvel::colourKey(static_cast<quorvel::Colour>(i)));
    return keys;
}

struct Colour {
    int r = 0, g = 0, b = 0, a = 255;
};

// The files keep to the plain form "r,g,b" or "r,g,b,a" with numbers 0..255, so that what a
// reviewer reads is what the program gets.
bool parseColour(const std::string& text, Colour& c)
{
    int v[4] = {0, 0, 0, 255};
    int count = 0;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) {
        part = trimmed(part);
        if (count == 4 || part.empty() || part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        v[count] = std::stoi(part);
        if (v[count++] > 255)
            return false;
    }
    if (count < 3)
        return false;
    c = {v[0], v[1], v[2], v[3]};
    return true;
}

double channelLuminance(int v)
{
    const double s = v / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double luminance(Colour c)
{
    return 0.2126 * channelLuminance(c.r) + 0.7152 * channelLuminance(c.g) +
           0.0722 * channelLuminance(c.b);
}

double contrast(Colour x, Colour y)
{
    const double a = luminance(x), b = luminance(y);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Colour over(Colour top, Colour under)
{
    const double t = top.a / 255.0;
    auto blend = [t](int x, int y) { return int(std::lround(x * t + y * (1 - t))); };
    return {blend(top.r, under.r), blend(top.g, under.g), blend(top.b, under.b), 255};
}

// Where each text colour is drawn: every background under it, the slider's bar included (its
// label and value stand on the bar as it grows).
struct TextPlace {
    const char* text;
    std::vector<const char*> backgrounds;
};

const std::vector<TextPlace> kTextPlaces = {
    {"blocktext",
     {"background", "blockbg", "sidebarbg", "blockbghover", "topbarbg", "patternbg",
      "patternbgodd"}},
    {"title", {"background", "blockbg", "sidebarbg"}},
    {"subtitle", {"background", "blockbg"}},
    {"slidertitle",
     {"background", "blockbg", "sidebarbg", "sliderbg", "sliderbghover", "sliderbar",
      "sliderbarhover"}},
    {"slidervalue", {"sliderbg", "sliderbghover", "sliderbar", "sliderbarhover"}},
    // A popup's title is written in the body's colour on the focus-coloured title bar.
    {"background", {"focusoutline"}},
    {"buttontext",
     {"buttonbgA", "buttonbgB", "buttonbghoverA", "buttonbghoverB", "buttonbgclickedA",
      "buttonbgclickedB"}},
    {"buttontoggledtext", {"buttontoggledbg", "buttontoggledbghover"}},
    {"textinputtext", {"textinput", "textinputbghover", "textinputbgfocus"}},
    {"vumetertext", {"sidebarbg"}},
    {"vumetertextsaturated", {"sidebarbg"}},
    {"patternnote", {"patternbg", "patternbgodd"}},
    {"patterninstrument", {"patternbg", "patternbgodd"}},
    {"patternvolume", {"patternbg", "patternbgodd"}},
    {"patterneffect", {"patternbg", "patternbgodd"}},
    {"patternrownumbers", {"patternbg", "patternbgodd", "background"}},
    {"operatortext", {"operatorbg", "operatorbghover", "operatorbgmuted"}},
    {"operatortexthover", {"operatorbghover"}},
    {"listitemtext", {"listbg"}},
    {"listitemtextfocus", {"listitembgfocus"}},
    {"contextmenutext", {"contextmenubg"}},
    {"contextmenutexthover", {"contextmenubghover"}},
};

// Where each control's edge is drawn: it must stand out from everything under it (3:1, as a
// control's boundary needs), whatever its face is.
const std::vector<TextPlace> kEdgePlaces = {
    {"buttonoutline", {"background", "sidebarbg", "blockbg", "topbarbg", "patternbg", "listbg"}},
    {"contextmenuoutline",
     {"background", "sidebarbg", "blockbg", "topbarbg", "patternbg", "patternbgodd", "listbg",
      "operatorbg"}},
    {"focusoutline", {"background", "sidebarbg", "blockbg"}},
};

class ThemeFile : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override
    {
        const std::filesystem::path path = repoPath(std::string("themes/") + GetParam());
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        ini = parseIni(readText(path));
    }

    Colour colour(const std::string& key)
    {
        Colour c;
        const std::string* text = ini.find("theme", key);
        EXPECT_TRUE(text && parseColour(*text, c)) << GetParam() << ": " << key;
        return c;
    }

    IniFile ini;
};

TEST_P(ThemeFile, HoldsEveryColourKeyOnceAndNothingElse)
{
    EXPECT_EQ(ini.duplicateKeys, 0);
    std::set<std::string> expected{"iconset"};
    for (const std::string& key : colourKeys()) {
        expected.insert(IniFile::lower(key));
        Colour c;
        const std::string* text = ini.find("theme", key);
        ASSERT_NE(text, nullptr) << "missing " << key;
        EXPECT_TRUE(parseColour(*text, c)) << key << " = " << *text;
    }
    std::set<std::string> present(ini.order["theme"].begin(), ini.order["theme"].end());
    EXPECT_EQ(present, expected) << "a key the program does not read, or a misspelt one";
    const std::string* iconset = ini.find("theme", "iconset");
    ASSERT_NE(iconset, nullptr);
    EXPECT_TRUE(std::filesystem::exists(repoPath("themes/" + *iconset))) << *iconset;
}

TEST_P(ThemeFile, HasThirteenDistinctPianoRollColours)
{
    const std::string* count = ini.find("pianoRollColors", "colorCount");
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(*count, "13");
    std::set<std::tuple<int, int, int>> seen;
    for (int k = 0; k < 13; ++k) {
        const std::string* text = ini.find("pianoRollColors", std::to_string(k));
        ASSERT_NE(text, nullptr) << k;
        Colour c;
        ASSERT_TRUE(parseColour(*text, c)) << *text;
        EXPECT_EQ(c.a, 255) << "piano-roll colours are read as red, green, blue";
        seen.insert({c.r, c.g, c.b});
        // Notes are drawn on the pattern background; they must stand out from it.
        EXPECT_GE(contrast(c, colour("patternbg")), 3.0) << "piano-roll colour " << k;
    }
    EXPECT_EQ(seen.size(), 13u);
}

// A text colour added without its backgrounds would escape the test below.
TEST(ThemeText, EveryTextColourIsListedWithItsBackgrounds)
{
    std::set<std::string> listed;
    for (const TextPlace& place : kTextPlaces)
        listed.insert(place.text);
    const std::set<std::string> others{"title",         "subtitle",      "slidertitle",
                                       "slidervalue",   "patternnote",   "patterninstrument",
                                       "patternvolume", "patterneffect", "patternrownumbers"};
    for (const std::string& key : colourKeys()) {
        const size_t at = key.rfind("text");
        const std::string rest = at == std::string::npos ? "" : key.substr(at + 4);
        const bool isText =
            (at != std::string::npos && at > 0 &&
             (rest.empty() || rest == "hover" || rest == "focus" || rest == "saturated")) ||
            others.count(key) > 0;
        if (isText) {
            EXPECT_TRUE(listed.count(key)) << key << " has no backgrounds in the contrast test";
        }
    }
}

TEST_P(ThemeFile, TextIsReadableOnItsBackgrounds)
{
    for (const TextPlace& place : kTextPlaces)
        for (const char* background : place.backgrounds) {
            const double ratio = contrast(colour(place.text), colour(background));
            EXPECT_GE(ratio, 4.5) << place.text << " on " << background;
        }
    // The selection is a translucent layer over the rows; the cell texts stay readable under it.
    for (const char* row : {"patternbg", "patternbgodd"}) {
        const Colour selected = over(colour("patternselection"), colour(row));
        for (const char* text :
             {"patternnote", "patterninstrument", "patternvolume", "patterneffect"})
            EXPECT_GE(contrast(colour(text), selected), 4.5)
                << text << " on the selection over " << row;
    }
}

TEST_P(ThemeFile, ControlEdgesStandOutFromWhatTheyAreDrawnOn)
{
    for (const TextPlace& place : kEdgePlaces)
        for (const char* background : place.backgrounds)
            EXPECT_GE(contrast(colour(place.text), colour(background)), 3.0)
                << place.text << " on " << background;
}

TEST_P(ThemeFile, OpaqueWhereNothingShowsThrough)
{
    // Only overlays may be translucent: a translucent background would show the previous frame.
    for (const std::string& key : colourKeys()) {
        const std::string& name = key;
        if (name == "patternselection" || name == "popupshadow")
            continue;
        EXPECT_EQ(colour(key).a, 255) << key;
    }
    EXPECT_LT(colour("patternselection").a, 160) << "the selection must let the cells show";
}

INSTANTIATE_TEST_SUITE_P(Themes, ThemeFile, ::testing::Values("dark.ini", "light.ini"),
                         [](const auto& i) {
                             return std::string(i.param).substr(0, std::string(i.param).find('.'));
                         });

} // namespace
