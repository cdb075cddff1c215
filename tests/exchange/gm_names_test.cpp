/*
 * Checks the General MIDI name tables and the matching of free-form instrument names to them.
 * Melodic names map to programs 0 to 127. Drum names map to entries of a table that starts at note
 * 23, so an entry plus 23 is the note.
 */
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
    // The second argument picks another set of names for some low notes: 23 and 34 are named
    // differently there, while 35 is the same in both.
    EXPECT_STREQ(gmDrumName(23, true), "Other percussion");
    EXPECT_STREQ(gmDrumName(34, true), "Open Rim Shot");
    EXPECT_STREQ(gmDrumName(35, true), "Acoustic Bass Drum");
    // 87 is the last drum note with a name; beyond either table the result is null.
    EXPECT_EQ(gmDrumName(88), nullptr);
}

TEST(GmNames, InstrumentNamesFindTheirProgram)
{
    struct Case {
        const char* name;
        int program;
    };
    // Case doesn't matter and extra words such as FM or hit are tolerated. An empty name or one
    // that resembles nothing gives -1, not program 0, which is a real piano.
    const Case cases[] = {
        {"Acoustic Grand Piano", 0}, {"violin", 40}, {"Slap Bass 2", 37}, {"FM Church Organ", 19},
        {"Timpani hit", 47},         {"", -1},       {"zzzz", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gmProgramMatching(c.name), c.program) << c.name;
    // The result is a table entry, not a note: Acoustic Snare is note 38, so entry 15.
    EXPECT_EQ(gmDrumEntryMatching("Acoustic Snare"), 38 - 23);
    EXPECT_EQ(gmDrumEntryMatching("Shaker"), 82 - 23);
}

// The demo songs' instruments, which matching by letters sent to program 0 (finger bass, square
// lead) or to the wrong family: names are compared by words and General MIDI families, and a
// drum's name is told from a melodic program's.
TEST(GmNames, NamesMatchByWordsAndFamiliesAndDrumsAreToldApart)
{
    struct Case {
        const char* name;
        int program;  // -1 for a drum
        int drumNote; // -1 for a melodic instrument
    };
    // Steel Drums and Agogo are the telling cases: they sound like percussion but are melodic
    // programs, so the drum check has to reject them.
    const Case cases[] = {
        {"Finger Bass", 33, -1},   {"Square Lead", 80, -1},     {"Warm Pad", 89, -1},
        {"Halo Pad", 94, -1},      {"Electric Piano", 4, -1},   {"String Ensemble", 48, -1},
        {"Slow Strings", 48, -1},  {"Clavinet", 7, -1},         {"Harp", 46, -1},
        {"Piano", 0, -1},          {"Organ", 16, -1},           {"Bass", 32, -1},
        {"Tubular Bells", 14, -1}, {"Steel Drums", 114, -1},    {"Agogo", 113, -1},
        {"Brass Section", 61, -1}, {"Alto Sax", 65, -1},        {"Fretless Bass", 35, -1},
        {"Kick", -1, 36},          {"Snare", -1, 38},           {"Closed Hi-Hat", -1, 42},
        {"Open Hi-Hat", -1, 46},   {"Open High Conga", -1, 63}, {"Crash Cymbal", -1, 49},
        {"Ride Cymbal", -1, 51},   {"Hand Clap", -1, 39},       {"Side Stick", -1, 37},
        {"Hi-Mid Tom", -1, 48},    {"Low Tom", -1, 45},         {"Cowbell", -1, 56},
    };
    for (const Case& c : cases) {
        const int drum = gmDrumEntryIfDrum(c.name);
        // -1 is kept apart before the offset is added, as it would otherwise turn into note 22.
        // Kick gives entry 13, and 13 + 23 = 36.
        EXPECT_EQ(drum < 0 ? -1 : drum + 23, c.drumNote) << c.name;
        // Drum rows have no expected program, so the melodic match is not checked for them.
        if (c.program >= 0) {
            EXPECT_EQ(gmProgramMatching(c.name), c.program) << c.name;
        }
    }
}

} // namespace
} // namespace quorvel
