// The icon atlases: every region the program reads lies inside the picture, none overlaps
// another, none is empty; the top bar stretches cleanly; and the committed pictures are exactly
// what their generator draws.
#include "atlas_regions.h"
#include "ini_reader.h"
#include "resource_paths.h"

#include <SFML/Graphics/Image.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <unistd.h>

using namespace quorvel::test;
using quorvel::tools::AtlasRegion;
using quorvel::tools::atlasRegions;

namespace {

// Right and bottom edges are exclusive, so neighbours may touch: with a at left 0, width 32, and b
// at left 32, the test 32 < 0 + 32 fails and they do not overlap.
bool overlap(const AtlasRegion& a, const AtlasRegion& b)
{
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

TEST(AtlasRegions, NoTwoOverlap)
{
    const std::vector<AtlasRegion> regions = atlasRegions();
    // Starting j after i visits each pair once and never compares a region with itself.
    for (size_t i = 0; i < regions.size(); ++i)
        for (size_t j = i + 1; j < regions.size(); ++j)
            EXPECT_FALSE(overlap(regions[i], regions[j]))
                << regions[i].name << " and " << regions[j].name;
}

TEST(AtlasRegions, IncludeThePlacesTheProgramReads)
{
    // A few regions spelled out independently of the table: the table must hold them as they are.
    const std::vector<AtlasRegion> expected = {{"", 0, 27, 32, 32},       {"", 164, 64, 32, 32},
                                               {"", 68, 160, 128, 32},    {"", 228, 64, 32, 32},
                                               {"", 260, 0, 256, 256},    {"", 270, 257, 257, 18},
                                               {"", 300, 330, 220, 28},   {"", 810, 224, 36, 32},
                                               {"", 6 * 32, 846, 32, 36}, {"", 0, 0, 24, 22}};
    const std::vector<AtlasRegion> regions = atlasRegions();
    // Only position and size are compared, which is why the names in the expected list are left
    // empty.
    for (const AtlasRegion& e : expected) {
        bool found = false;
        for (const AtlasRegion& r : regions)
            found = found || (r.left == e.left && r.top == e.top && r.width == e.width &&
                              r.height == e.height);
        EXPECT_TRUE(found) << e.left << "," << e.top << " " << e.width << "x" << e.height;
    }
    // 61 regions in total. Adding or removing one in the table means changing this sum as well.
    EXPECT_EQ(regions.size(), 13u + 12u + 8u + 20u + 8u);
}

// Runs each test once per theme file. SetUp follows the theme to its picture, so the tests see the
// atlas that the theme really names; a failed ASSERT there keeps the test body from running.
class Atlas : public ::testing::TestWithParam<const char*> {
  protected:
    void SetUp() override
    {
        const IniFile theme = parseIni(readText(repoPath(std::string("themes/") + GetParam())));
        const std::string* iconset = theme.find("theme", "iconset");
        // The lookup returns a pointer that is null for a missing entry, so it is checked before
        // being dereferenced.
        ASSERT_NE(iconset, nullptr);
        ASSERT_TRUE(image.loadFromFile(repoPath("themes/" + *iconset).string())) << *iconset;
        const std::string* bg = theme.find("theme", "background");
        ASSERT_NE(bg, nullptr);
        // Three numbers separated by commas, red, green and blue, kept for the contrast check on
        // the top bar.
        std::sscanf(bg->c_str(), "%d,%d,%d", &background[0], &background[1], &background[2]);
    }

    sf::Image image;
    int background[3] = {};
};

TEST_P(Atlas, EveryRegionLiesInsideAndHoldsAPicture)
{
    const sf::Vector2u size = image.getSize();
    ASSERT_EQ(size.x, unsigned(quorvel::tools::kAtlasSize));
    ASSERT_EQ(size.y, unsigned(quorvel::tools::kAtlasSize));
    for (const AtlasRegion& r : atlasRegions()) {
        // Fatal on purpose: getPixel leaves checking the coordinates to its caller, so the loops
        // below must not start on a region that sticks out.
        ASSERT_LE(unsigned(r.left + r.width), size.x) << r.name;
        ASSERT_LE(unsigned(r.top + r.height), size.y) << r.name;
        // Counts pixels that are at least half opaque. The minimum is a twentieth of the cell,
        // capped at 150: a 32x32 cell needs 51, a 256x256 cell 150.
        int drawn = 0;
        std::set<uint32_t> colours;
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x) {
                const sf::Color c = image.getPixel(unsigned(x), unsigned(y));
                drawn += c.a >= 128;
                // Fully transparent pixels are left out, since their hidden colour would otherwise
                // count as a shade.
                if (c.a > 0)
                    colours.insert(c.toInteger());
            }
        // A picture covers a part of its cell (a tab's name some 150 pixels) with more than one
        // shade (edges are smoothed).
        EXPECT_GE(drawn, std::min(r.width * r.height / 20, 150)) << r.name;
        EXPECT_GE(colours.size(), 2u) << r.name;
    }
}

TEST_P(Atlas, TopBarStretchesAndCarriesThePlayedNote)
{
    // Stretched to 8000 units wide: each row must be one colour, or the bar would show stripes.
    double luminanceSum = 0;
    // Rows 27 to 58 and columns 0 to 31 are the 32x32 region at (0, 27).
    for (unsigned y = 27; y < 59; ++y) {
        const sf::Color first = image.getPixel(0, y);
        // The bar must be opaque, because the luminance below is taken from its colour alone, with
        // nothing showing through.
        EXPECT_EQ(first.a, 255) << "row " << y;
        for (unsigned x = 1; x < 32; ++x)
            EXPECT_EQ(image.getPixel(x, y).toInteger(), first.toInteger()) << "row " << y;
        // Turns an sRGB channel into linear light: 255 gives 1, while 10 (0.039 of full) falls in
        // the straight part near black and gives about 0.003.
        auto lin = [](int v) {
            const double s = v / 255.0;
            return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
        };
        // The weights add up to 1, so white has luminance 1 and black 0.
        luminanceSum += 0.2126 * lin(first.r) + 0.7152 * lin(first.g) + 0.0722 * lin(first.b);
    }
    // The side panel writes the played note on the bar in the theme's background colour.
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    // The average over the 32 rows, as the bar may be shaded from top to bottom.
    const double bar = luminanceSum / 32;
    const double text =
        0.2126 * lin(background[0]) + 0.7152 * lin(background[1]) + 0.0722 * lin(background[2]);
    // The WCAG contrast ratio, with 4.5 as its minimum for normal text; black on white would give
    // 1.05 / 0.05 = 21. Taking max and min lets either the bar or the text be the lighter one, so
    // dark and light themes share the check.
    EXPECT_GE((std::max(bar, text) + 0.05) / (std::min(bar, text) + 0.05), 4.5);
}

TEST_P(Atlas, WindowIconIsOpaque)
{
    // The 32x32 region at (228, 64). ASSERT stops at the first see-through pixel, where EXPECT
    // could print a thousand messages.
    for (unsigned y = 64; y < 96; ++y)
        for (unsigned x = 228; x < 260; ++x)
            ASSERT_EQ(image.getPixel(x, y).a, 255) << x << "," << y;
}

TEST_P(Atlas, WaveformTilesDifferFromEachOther)
{
    // Each tile plots its own waveform: a copy-paste of one plot into another cell is a fault.
    std::set<std::vector<uint32_t>> tiles;
    for (const AtlasRegion& r : atlasRegions()) {
        if (r.name.find("waveform") == std::string::npos)
            continue;
        // The tile's pixels row by row. Two tiles with the same picture give equal lists, which
        // the set stores only once.
        std::vector<uint32_t> pixels;
        for (int y = r.top; y < r.top + r.height; ++y)
            for (int x = r.left; x < r.left + r.width; ++x)
                pixels.push_back(image.getPixel(unsigned(x), unsigned(y)).toInteger());
        tiles.insert(pixels);
    }
    // 28 tiles; a single duplicate would leave 27 in the set.
    EXPECT_EQ(tiles.size(), 8u + 20u);
}

INSTANTIATE_TEST_SUITE_P(Themes, Atlas, ::testing::Values("dark.ini", "light.ini"),
                         [](const auto& i) {
                             // Test names may hold only letters, digits and underscores, so the
                             // extension is cut off: "dark.ini" becomes "dark".
                             return std::string(i.param).substr(0, std::string(i.param).find('.'));
                         });

#ifdef QUORVEL_MAKE_ATLAS
TEST(AtlasGenerator, RedrawsTheCommittedPicturesByteForByte)
{
    // The generator draws into a folder of its own, so the committed pictures are only ever read.
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("quorvel_atlas_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    // Each path is quoted so that a blank in it does not split the argument. The output folder
    // comes first, then the fonts.
    const std::string command = std::string("\"") + QUORVEL_MAKE_ATLAS + "\" \"" + dir.string() +
                                "\" \"" + QUORVEL_FONT_DIR + "\"";
    // Fatal, because without a successful run there are no new pictures to compare.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    for (const char* name : {"ui.png", "ui_light.png"})
        EXPECT_EQ(readText(dir / name), readText(repoPath(std::string("themes/") + name)))
            << name
            << " differs from what tools/make_atlas.cpp draws: run the regenerate_atlas target";
    std::filesystem::remove_all(dir);
}
#endif

} // namespace
