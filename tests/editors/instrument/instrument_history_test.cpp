/*
 * Checks undo and redo of instrument edits, first on a single InstrumentHistory and then on the
 * collection that keeps one per instrument. recordChange takes the state before and after an edit,
 * and undoChange and redoChange hand back the state to restore, or nothing at either end. A volume
 * number stands for a whole instrument state, so the checks can tell which state came back.
 */
#include "editors/instrument/instrument_history.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

Instrument withVolume(int volume)
{
    Instrument instrument;
    instrument.volume = static_cast<uint8_t>(volume);
    return instrument;
}

TEST(InstrumentHistory, OneChangeCanBeUndoneToTheOriginal)
{
    InstrumentHistory history(kInstrumentHistoryCap);
    recordChange(history, withVolume(80), withVolume(10));
    const auto back = undoChange(history);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->volume, 80);
    EXPECT_FALSE(undoChange(history));
    const auto forward = redoChange(history);
    ASSERT_TRUE(forward);
    EXPECT_EQ(forward->volume, 10);
    EXPECT_FALSE(redoChange(history));
}

TEST(InstrumentHistory, ANewChangeDropsWhatCouldBeRedone)
{
    InstrumentHistory history(kInstrumentHistoryCap);
    recordChange(history, withVolume(0), withVolume(1));
    recordChange(history, withVolume(1), withVolume(2));
    ASSERT_EQ(undoChange(history)->volume, 1);
    // The state passed as before is 1, the one the undo just returned to. Recording from there
    // replaces 2 with 7, leaving 0, 1, 7.
    recordChange(history, withVolume(1), withVolume(7));
    EXPECT_FALSE(redoChange(history));
    EXPECT_EQ(undoChange(history)->volume, 1);
    EXPECT_EQ(undoChange(history)->volume, 0);
}

TEST(InstrumentHistory, After1001ChangesTheLastThousandStatesRemain)
{
    InstrumentHistory history(kInstrumentHistoryCap);
    for (int i = 1; i <= 1001; ++i)
        recordChange(history, withVolume((i - 1) % 256), withVolume(i % 256));
    // size() counts states: the start plus 1001 changes make 1002, and the oldest two are dropped
    // to fit the cap.
    EXPECT_EQ(history.size(), kInstrumentHistoryCap);
    int undos = 0;
    int last = -1;
    while (const auto state = undoChange(history)) {
        last = state->volume;
        ++undos;
    }
    // States after changes 2 .. 1001 are kept: 999 steps back reach the one after change 2.
    EXPECT_EQ(undos, 999);
    EXPECT_EQ(last, 2);
}

TEST(InstrumentHistories, FollowTheirInstruments)
{
    InstrumentHistories histories;
    for (int i = 0; i < 3; ++i)
        recordChange(histories.at(i), withVolume(0), withVolume(10 + i));
    histories.move(0, 2); // 1, 2, 0
    EXPECT_EQ(redoChange(histories.at(0)), std::nullopt);
    EXPECT_EQ(undoChange(histories.at(2))->volume, 0);
    // The three histories all undo to 0, so only a redo tells whose history this is: 10 for
    // instrument 0, 12 for instrument 2.
    EXPECT_EQ(redoChange(histories.at(2))->volume, 10);
    histories.erase(0); // 2, 0
    EXPECT_EQ(undoChange(histories.at(0))->volume, 0);
    EXPECT_EQ(redoChange(histories.at(0))->volume, 12);
    histories.insert(0);
    EXPECT_TRUE(histories.at(0).empty());
}

} // namespace
} // namespace quorvel
