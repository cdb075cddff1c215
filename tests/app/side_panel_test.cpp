/*
 * Checks the side panel's list sizing, slider defaults, instrument list, sounding marks, time text
 * and meters. Where song data matters, a test fills an FmEngine by hand, asks the panel to refresh
 * from it and reads back the result. The two are linked only by these calls, so a change in the
 * engine shows after the next refresh and not before.
 */
#include "app/side_panel.h"
#include "engine/fm_engine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace quorvel {
namespace {

TEST(SidePanel, InstrumentListRowsFollowTheLogicalHeight)
{
    EXPECT_EQ(instrumentListRows(700), 12);
    EXPECT_EQ(instrumentListRows(768), 16);
    EXPECT_EQ(instrumentListRows(1080), 34);
    EXPECT_EQ(instrumentListRows(500), 3); // never fewer than 3
    SidePanel panel;
    panel.setLogicalHeight(700);
    // The height also has to reach the list box itself, not just the free function checked above.
    EXPECT_EQ(panel.instruments.visibleRows(), 12);
    panel.setLogicalHeight(768);
    EXPECT_EQ(panel.instruments.visibleRows(), 16);
}

TEST(SidePanel, SlidersStartAtTheirDefaults)
{
    SidePanel panel;
    EXPECT_EQ(panel.volume.value(), 70);
    EXPECT_EQ(panel.volume.max(), 99);
    EXPECT_EQ(panel.octave.value(), 4);
    EXPECT_EQ(panel.octave.max(), 7);
    EXPECT_EQ(panel.editingStep.value(), 0);
    EXPECT_EQ(panel.editingStep.max(), 16);
}

TEST(SidePanel, ListItemsAreIndexAndNameEvenWhenTheNameFillsItsBytes)
{
    FmEngine engine;
    engine.instrumentCount = 3;
    engine.instruments.resize(3);
    std::strcpy(engine.instruments[0].name, "Piano");
    // The name has no terminator, so reading it must stop at the length passed to
    // instrumentItemText, 24 here.
    std::memset(engine.instruments[1].name, 'x', sizeof engine.instruments[1].name); // no NUL
    SidePanel panel;
    panel.rebuildInstrumentList(engine);
    ASSERT_EQ(panel.instruments.count(), 3);
    EXPECT_EQ(instrumentItemText(0, engine.instruments[0].name, 24), "0 Piano");
    EXPECT_EQ(instrumentItemText(1, engine.instruments[1].name, 24), "1 " + std::string(24, 'x'));
    EXPECT_EQ(instrumentItemText(2, engine.instruments[2].name, 24), "2 ");
    EXPECT_EQ(panel.instruments.marks.size(), 3u);

    // A rebuild keeps the current instrument where it can, and clamps it when the song shrank.
    panel.instruments.select(2);
    panel.rebuildInstrumentList(engine);
    EXPECT_EQ(panel.currentInstrument(), 2);
    // Only the count drops; the vector still holds three entries. The list follows the count, and
    // current index 2 becomes 1, the last one left.
    engine.instrumentCount = 2;
    panel.rebuildInstrumentList(engine);
    EXPECT_EQ(panel.instruments.count(), 2);
    EXPECT_EQ(panel.currentInstrument(), 1);

    // Another song starts from its first instrument, whatever row the last one had.
    engine.instrumentCount = 3;
    panel.rebuildInstrumentList(engine);
    panel.instruments.select(2);
    panel.showNewSong(engine);
    EXPECT_EQ(panel.currentInstrument(), 0);
    EXPECT_EQ(panel.instruments.first(), 0);
}

TEST(SidePanel, SoundingMarksFollowTheActiveChannels)
{
    FmEngine engine;
    engine.instrumentCount = 3;
    engine.instruments.resize(3);
    SidePanel panel;
    panel.rebuildInstrumentList(engine);
    engine.channels[5].active = 1;
    engine.channels[5].instrumentIndex = 2;
    engine.channels[6].active = 0; // silent channels mark nothing
    engine.channels[6].instrumentIndex = 0;
    engine.channels[7].active = 1;
    engine.channels[7].instrumentIndex = 40; // beyond the list: ignored
    panel.markSounding(engine);
    EXPECT_EQ(panel.instruments.marks, (std::vector<int>{0, 0, 1}));
    // Marks are worked out anew on each call, so a channel that fell silent clears the one it set.
    engine.channels[5].active = 0;
    panel.markSounding(engine);
    EXPECT_EQ(panel.instruments.marks, (std::vector<int>{0, 0, 0}));
}

TEST(SidePanel, TimeAndTempoReadOut)
{
    // Current time, total time, an empty line, then the tempo; 3725 s is 1 h 2 min 5 s.
    EXPECT_EQ(timeAndTempoText(75.25, 3725, 120), "1:15'25\n1:02:05'00\n\n120 BPM");
    FmEngine engine;
    engine.tempo = 90;
    // One pattern of four rows, indexed by pattern and then row; row 2 carries the time 1.5 s,
    // which reads 0:01'50 below.
    engine.rowStates.assign(1, std::vector<RowState>(4));
    engine.rowStates[0][2].time = 1.5f;
    engine.row = 2;
    SidePanel panel;
    panel.refreshTimeText(engine, 10);
    EXPECT_EQ(panel.timeText(), "0:01'50\n0:10'00\n\n90 BPM");
    engine.pattern = 3; // outside the song: the current time reads 0
    panel.refreshTimeText(engine, 10);
    EXPECT_EQ(panel.timeText(), "0:00'00\n0:10'00\n\n90 BPM");
}

TEST(SidePanel, MetersHandBackTheDecayedPeaks)
{
    SidePanel panel;
    int left = 20000, right = 32768;
    panel.stepMeters(left, right, 1);
    // One step keeps 85 % of each level, cut to a whole number: 20000 gives 17000, and 32768 gives
    // 27852.8, so 27852.
    EXPECT_EQ(left, 17000);
    EXPECT_EQ(right, 27852);
    EXPECT_FALSE(panel.meterFrame(0).saturated);
    EXPECT_TRUE(panel.meterFrame(1).saturated);
    EXPECT_EQ(panel.meterFrame(1).text, "0.0");

    // After the sound stops the meters fall and come to rest, so the frame loop may idle.
    EXPECT_TRUE(panel.metersMoving());
    // The limit of 2000 makes meters that never rest fail the test instead of hanging it.
    int frames = 0;
    for (; frames < 2000 && panel.metersMoving(); ++frames)
        panel.stepMeters(left, right, 1); // the decayed levels are handed back as they go
    EXPECT_LT(frames, 2000);
    EXPECT_GT(frames, 40) << "the peak marker holds first";
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 0);
}

} // namespace
} // namespace quorvel
