/*
 * Checks that moving an instrument keeps three things in step: the order of the records, the
 * instrument numbers in the pattern cells, and the index and pointer held by a channel.
 * movePermutation gives the new place of each old index, and moveInstrument carries out a move on
 * a whole song. One test then plays notes to see that channels use the right record afterwards.
 */
#include "engine/fm_engine.h"
#include "engine/instrument_order.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

TEST(InstrumentOrder, PermutationShiftsTheItemsBetween)
{
    // Entry i is where old item i ends up: moving 3 to 1 sends 1 to 2, 2 to 3 and 3 to 1.
    EXPECT_EQ(movePermutation(5, 3, 1), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(movePermutation(5, 1, 3), (std::vector<int>{0, 3, 1, 2, 4}));
    EXPECT_EQ(movePermutation(3, 2, 2), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(movePermutation(3, 5, 0), (std::vector<int>{0, 1, 2}));
}

// A song with four instruments told apart by their name bytes, and cells using each.
struct FourInstruments {
    FmEngine engine;
    FourInstruments()
    {
        engine.instrumentCount = 4;
        engine.instruments.resize(4);
        for (int i = 0; i < 4; ++i)
            engine.instruments[i].name[0] = char('a' + i);
        engine.patternCount = 1;
        engine.patternRows = {2};
        engine.patternData.assign(1, std::vector<PatternCell>(2 * kChannelCount));
        // Cell indices are row x kChannelCount + channel: channels 0 to 3 of row 0 use instruments
        // 0 to 3, channel 4 has none, and the cell set after the loop is channel 0 of row 1.
        for (int c = 0; c < 5; ++c)
            engine.patternData[0][c].instrument = uint8_t(c < 4 ? c : kEmpty);
        engine.patternData[0][kChannelCount].instrument = 3;
    }
};

TEST(InstrumentOrder, DraggingInstrument3OntoRow1RewritesEveryCell)
{
    FourInstruments song;
    FmEngine& e = song.engine;
    e.channels[0].instrumentIndex = 3;
    e.channels[0].instrument = &e.instruments[3];
    ASSERT_TRUE(moveInstrument(e, 3, 1));
    EXPECT_EQ(e.instruments[0].name[0], 'a');
    EXPECT_EQ(e.instruments[1].name[0], 'd');
    EXPECT_EQ(e.instruments[2].name[0], 'b');
    EXPECT_EQ(e.instruments[3].name[0], 'c');
    const auto& cells = e.patternData[0];
    EXPECT_EQ(cells[0].instrument, 0);
    EXPECT_EQ(cells[1].instrument, 2); // the former 1 moved down
    EXPECT_EQ(cells[2].instrument, 3);
    EXPECT_EQ(cells[3].instrument, 1); // the dragged one
    EXPECT_EQ(cells[4].instrument, kEmpty);
    EXPECT_EQ(cells[kChannelCount].instrument, 1);
    // Every cell still names the same instrument record as before the move.
    EXPECT_EQ(e.instruments[cells[kChannelCount].instrument].name[0], 'd');
    EXPECT_EQ(e.channels[0].instrumentIndex, 1);
    EXPECT_EQ(e.channels[0].instrument->name[0], 'd');
}

TEST(InstrumentOrder, NextNoteAfterAMovePlaysTheRecordNowInItsSlot)
{
    const std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine && setInstrumentCount(*engine, 4));
    for (int i = 0; i < 4; ++i)
        engine->instruments[i].volume = uint8_t(10 * (i + 1));
    playNote(*engine, 3, 60, 0, 99);
    playNote(*engine, 1, 60, 1, 99);
    ASSERT_TRUE(moveInstrument(*engine, 3, 1)); // slots hold 10, 40, 20, 30 now

    // Channel 0 last played the record with volume 40, which was number 3 and is now 1. Number 3
    // now means the record with 30, so that one has to be loaded.
    playNote(*engine, 3, 62, 0, 99);
    EXPECT_EQ(engine->channels[0].instrumentVolume, volumeAt(30));
    // Without an instrument number a channel keeps the record it played, wherever it went.
    playNote(*engine, 255, 62, 1, 99);
    // Channel 1 played the record with volume 20, which the move pushed from slot 1 to slot 2.
    EXPECT_EQ(engine->channels[1].instrumentIndex, 2);
    EXPECT_EQ(engine->channels[1].instrumentVolume, volumeAt(20));
}

TEST(InstrumentOrder, RefusesIndicesOutsideTheSong)
{
    FourInstruments song;
    EXPECT_FALSE(moveInstrument(song.engine, 4, 0));
    EXPECT_FALSE(moveInstrument(song.engine, 0, -1));
    // Moving an instrument onto itself is refused too, and the cells stay as they were.
    EXPECT_FALSE(moveInstrument(song.engine, 2, 2));
    EXPECT_EQ(song.engine.patternData[0][2].instrument, 2);
}

} // namespace
} // namespace quorvel
