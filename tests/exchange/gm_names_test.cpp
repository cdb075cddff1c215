#include "exchange/gm_names.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvel {
namespace {

TEST(GmNames, TablesHoldTheGeneralMidiNamesAtTheirNumbers)
{
    EXPECT_STREQ(gmProgramName(0), "Acoustic Grand Piano");
    EXPECT_STREQ(gmProgramName(47), "Timpani");
    EXPECT_STREQ(gmProgramName(127), "Gunshot");
    EXPECT_EQ(gmProgramName(128), nullptr);
    EXPECT_STREQ(gmDrumName(23), "MC-500 Beep 2");
    EXPECT_STREQ(gmDrumName(35), "Acoustic Bass Drum");
    EXPECT_STREQ(gmDrumName(38), "Acoustic Snare");
    EXPECT_STREQ(gmDrumName(42), "Closed Hi Hat");
    EXPECT_STREQ(gmDrumName(81), "Open Triangle");
    EXPECT_STREQ(gmDrumName(87), "Open Surdo");
    EXPECT_STREQ(gmDrumName(23, true), "Other percussion");
    EXPECT_STREQ(gmDrumName(34, true), "Open Rim Shot");
    EXPECT_STREQ(gmDrumName(35, true), "Acoustic Bass Drum");
    EXPECT_EQ(gmDrumName(88), nullptr);
}

TEST(GmNames, InstrumentNamesFindTheirProgram)
{
    struct Case {
        const char* name;
        int program;
    };
    const Case cases[] = {
        {"Acoustic Grand Piano", 0}, {"violin", 40}, {"Slap Bass 2", 37}, {"FM Church Organ", 19},
        {"Timpani hit", 47},         {"", -1},       {"zzzz", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gmProgramMatching(c.name), c.program) << c.name;
    EXPECT_EQ(gmDrumEntryMatching("Acoustic Snare"), 38 - 23);
    EXPECT_EQ(gmDrumEntryMatching("Shaker"), 82 - 23);
}

} // namespace
} // namespace quorvel
