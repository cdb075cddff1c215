// defaultkeyboards.ini: the five presets exist, list valid key codes of the window library once
// each, and put the tracker layout where each keyboard has it.
#include "ini_reader.h"
#include "resource_paths.h"

#include <gtest/gtest.h>

#include <set>

using namespace quorvel::test;

namespace {

// Key codes of the window library.
enum Key {
    A = 0,
    B,
    C,
    D,
    E,
    F,
    G,
    H,
    I,
    J,
    K,
    L,
    M,
    N,
    O,
    P,
    Q,
    R,
    S,
    T,
    U,
    V,
    W,
    X,
    Y,
    Z,
    Num0 = 26,
    Num2 = 28,
    Num3 = 29,
    Num5 = 31,
    Num6 = 32,
    Num7 = 33,
    Num9 = 35,
    Comma = 49
};

// The preset format: the first code ends at the first ",", later ones are separated by runs of
// spaces, commas and dots.
std::vector<int> presetCodes(const std::string& text)
{
    std::vector<int> codes;
    std::string number;
    auto flush = [&] {
        if (!number.empty())
            codes.push_back(std::stoi(number));
        number.clear();
    };
    for (char c : text) {
        if ((c >= '0' && c <= '9') || (c == '-' && number.empty()))
            number += c;
        else if (c == ',' || c == ' ' || c == '.')
            flush();
        else
            return {}; // anything else is a damaged preset
    }
    flush();
    return codes;
}

struct PresetCase {
    const char* name;
    std::vector<int> bottomRow; // offsets 0..11: C to B of the first octave
    std::vector<int> topRow;    // offsets 12..: the next octave, sharps on the digits
};

class KeyboardPreset : public ::testing::TestWithParam<PresetCase> {};

TEST_P(KeyboardPreset, PlaysTheTrackerLayoutOfItsKeyboard)
{
    const PresetCase& c = GetParam();
    const IniFile ini = parseIni(readText(repoPath("data/defaultkeyboards.ini")));
    const std::string* text = ini.find("defaultKeyboardMappings", c.name);
    ASSERT_NE(text, nullptr) << c.name;
    const std::vector<int> codes = presetCodes(*text);
    ASSERT_GE(codes.size(), 24u) << "two octaves at least";
    EXPECT_LE(codes.size(), 36u) << "offsets above 35 are not shown on the settings screen";
    std::set<int> unique(codes.begin(), codes.end());
    EXPECT_EQ(unique.size(), codes.size()) << "a key listed twice keeps only its last offset";
    for (int code : codes)
        EXPECT_TRUE(code >= 0 && code <= 100) << code;
    for (size_t k = 0; k < c.bottomRow.size(); ++k)
        EXPECT_EQ(codes[k], c.bottomRow[k]) << c.name << " offset " << k;
    for (size_t k = 0; k < c.topRow.size(); ++k)
        EXPECT_EQ(codes[12 + k], c.topRow[k]) << c.name << " offset " << 12 + k;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeyboardPreset,
    ::testing::Values(
        PresetCase{"QWERTY",
                   {Z, S, X, D, C, V, G, B, H, N, J, M},
                   {Q, Num2, W, Num3, E, R, Num5, T, Num6, Y, Num7, U, I, Num9, O, Num0, P}},
        PresetCase{"AZERTY",
                   {W, S, X, D, C, V, G, B, H, N, J, Comma},
                   {A, Num2, Z, Num3, E, R, Num5, T, Num6, Y, Num7, U, I, Num9, O, Num0, P}},
        PresetCase{"QWERTZ",
                   {Y, S, X, D, C, V, G, B, H, N, J, M},
                   {Q, Num2, W, Num3, E, R, Num5, T, Num6, Z, Num7, U, I, Num9, O, Num0, P}},
        PresetCase{"QWERTY-Spain",
                   {Z, S, X, D, C, V, G, B, H, N, J, M},
                   {Q, Num2, W, Num3, E, R, Num5, T, Num6, Y, Num7, U}},
        PresetCase{"QWERTY-Canada",
                   {Z, S, X, D, C, V, G, B, H, N, J, M},
                   {Q, Num2, W, Num3, E, R, Num5, T, Num6, Y, Num7, U}}),
    [](const auto& i) {
        std::string n = i.param.name;
        for (char& ch : n)
            if (ch == '-')
                ch = '_';
        return n;
    });

TEST(KeyboardPresetFormat, ReadsTheSeparatorsThePresetsMayUse)
{
    EXPECT_EQ(presetCodes("16,22,4,17"), (std::vector<int>{16, 22, 4, 17}));
    EXPECT_EQ(presetCodes("16,22.4 17"), (std::vector<int>{16, 22, 4, 17}));
    EXPECT_TRUE(presetCodes("16;22").empty());
}

} // namespace
