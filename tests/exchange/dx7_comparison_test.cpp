// The conversion of the project's DX7 bank (every algorithm once) against the figures of an
// independent DX7-compatible engine's renders of it (tests/exchange/data/dx7_reference_figures.txt,
// made from that engine's figures by `quorvel_dx7_compare --import-json`). Each figure is judged
// as the comparison tool judges it: brightness within x1.5, every level within 6 dB, the release
// within x1.5, the velocity drop within 4 dB. The counts below are what the mapping reaches; a
// fault such as operators read in reverse, a doubled coarse ratio, the velocity and amp-mod bits
// swapped or an algorithm off by one drops one of them well below.
#include "dx7_figures.h"

#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quorvel {
namespace {

std::string dataPath(const char* name)
{
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    return std::string(source ? source : ".") + "/tests/exchange/data/" + name;
}

TEST(Dx7Comparison, ConvertedBankSoundsLikeTheReference)
{
    std::ifstream in(dataPath("bank-a.syx"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    const Dx7ReadResult bank = readDx7Sysex(bytes.data(), bytes.size());
    ASSERT_TRUE(bank.ok) << bank.reason;
    std::vector<tools::Dx7Figures> reference;
    ASSERT_TRUE(tools::readDx7Figures(dataPath("dx7_reference_figures.txt"), reference));
    ASSERT_EQ(reference.size(), bank.file.voices.size());

    int brightness = 0, levels = 0, release = 0, velocity = 0, whole = 0;
    for (size_t v = 0; v < reference.size(); ++v) {
        const tools::Dx7Figures ours =
            tools::measureDx7Instrument(convertDx7Voice(bank.file.voices[v]));
        EXPECT_EQ(ours.name, reference[v].name);
        const tools::Dx7Verdict verdict = tools::judgeDx7(ours, reference[v]);
        brightness += verdict.brightness;
        levels += verdict.levels;
        release += verdict.release;
        velocity += verdict.velocity;
        whole += verdict.pass();
    }
    // The levels over time are what the engine's envelope shape holds least closely (see the
    // mapping's notes in dx7_voice.cpp); the other three hold for nearly every voice.
    EXPECT_GE(brightness, 30);
    EXPECT_GE(velocity, 27);
    EXPECT_GE(release, 20);
    EXPECT_GE(levels, 13);
    EXPECT_GE(whole, 7);
}

} // namespace
} // namespace quorvel
