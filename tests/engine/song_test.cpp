/*
 * Checks the operations that edit a song: cells, rows, patterns, channels and tempo, and clearing
 * or replacing the song as a whole. Most tests put recognisable values into cells, by markRows or
 * by hand, perform an edit and look where the values ended up. invariantsHold then confirms that
 * cells, row states and row counts still agree in size, and several tests check that the playback
 * position stays inside the song. The last two tests edit while a second thread renders, with the
 * engine's lock held around each render call.
 */
#include "engine/conversions.h"
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace quorvel {
namespace {

// Leaves the sample rate at its default, since the lengths checked here are in seconds and do not
// depend on it. Returns null when a setup step fails, so tests assert the pointer before using it.
std::unique_ptr<FmEngine> songEngine(uint32_t patterns, uint32_t rows)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setInstrumentCount(*engine, 1) || !setPatternCount(*engine, patterns))
        return nullptr;
    for (uint32_t p = 0; p < patterns; ++p) {
        if (!resizePattern(*engine, p, rows, false))
            return nullptr;
    }
    return engine;
}

// Marks every row with its number in the note of channel 0 (and the pattern in channel 1), so
// moves can be traced.
void markRows(FmEngine& engine, uint32_t pattern)
{
    // The row number goes into the note byte and the pattern number into the instrument byte of
    // the same cell. A byte is enough for the longest pattern, whose rows are 0 to 255.
    for (uint32_t r = 0; r < engine.patternRows[pattern]; ++r)
        writeCell(engine, pattern, r, 0,
                  {static_cast<uint8_t>(r), static_cast<uint8_t>(pattern), 1, 2, 3});
}

bool rowEmpty(FmEngine& engine, uint32_t pattern, uint32_t row)
{
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        // Whole cells are compared with a default one, so a single leftover byte, such as an
        // effect value without an effect, makes the row count as filled.
        const PatternCell& cell = cellAt(engine, pattern, row, c);
        const PatternCell empty;
        if (std::memcmp(&cell, &empty, sizeof cell) != 0)
            return false;
    }
    return true;
}

// A pattern of n rows needs n * 24 cells and n row states, so 4 rows mean 96 cells. The array
// sizes are compared first because the loop indexes the arrays by pattern and would read past the
// end of a short one.
bool invariantsHold(const FmEngine& engine)
{
    if (engine.patternData.size() != engine.patternCount ||
        engine.rowStates.size() != engine.patternCount ||
        engine.patternRows.size() != engine.patternCount)
        return false;
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        const uint32_t rows = engine.patternRows[p];
        if (rows < 1 || rows > 256 || engine.patternData[p].size() != rows * 24u ||
            engine.rowStates[p].size() != rows)
            return false;
    }
    return true;
}

TEST(Song, SetCellWritesOnlyTheGivenBytes)
{
    auto engine = songEngine(1, 4);
    ASSERT_TRUE(engine);
    ASSERT_TRUE(writeCell(*engine, 0, 2, 5, {50, 3, 40, 'M', 20}));
    // Makes the row states valid, so that the checks below can tell which edit invalidates them.
    buildRowStates(*engine, 1);
    // A byte of 255 tells setCell to leave the old value: only the note is written here.
    ASSERT_TRUE(setCell(*engine, 0, 2, 5, packCell(60, 255, 255, 255), 255));
    PatternCell cell = cellAt(*engine, 0, 2, 5);
    EXPECT_EQ(cell.note, 60);
    EXPECT_EQ(cell.instrument, 3);
    EXPECT_EQ(cell.volume, 40);
    EXPECT_EQ(cell.effect, 'M');
    EXPECT_EQ(cell.effectValue, 20);
    EXPECT_EQ(engine->rowStateValid, 1u) << "a note does not change the row states";

    ASSERT_TRUE(setCell(*engine, 0, 2, 5, packCell(255, 7, 255, 'X'), 9));
    cell = cellAt(*engine, 0, 2, 5);
    EXPECT_EQ(cell.instrument, 7);
    EXPECT_EQ(cell.effect, 'X');
    EXPECT_EQ(cell.effectValue, 9);
    // Effects can change volume, pan or tempo for the rows that follow, so the stored states no
    // longer hold after this edit.
    EXPECT_EQ(engine->rowStateValid, 0u);

    EXPECT_FALSE(setCell(*engine, 1, 0, 0, packCell(60, 0, 0, 0), 0)) << "no pattern 1";
    EXPECT_FALSE(setCell(*engine, 0, 4, 0, packCell(60, 0, 0, 0), 0)) << "no row 4";
    EXPECT_FALSE(setCell(*engine, 0, 0, 24, packCell(60, 0, 0, 0), 0)) << "no channel 24";

    ASSERT_TRUE(writeCell(*engine, 0, 2, 5, PatternCell{}));
    EXPECT_TRUE(rowEmpty(*engine, 0, 2)) << "writeCell also writes empty bytes";
}

TEST(Song, PatternRowCount)
{
    auto engine = songEngine(2, 16);
    ASSERT_TRUE(engine);
    EXPECT_EQ(patternRowCount(*engine, 1), 16u);
    // A pattern that does not exist reports 0 rows, which no existing pattern can have.
    EXPECT_EQ(patternRowCount(*engine, 2), 0u);
}

TEST(Song, PatternCountGrowsShrinksAndStopsAt255)
{
    auto engine = songEngine(3, 8);
    ASSERT_TRUE(engine);
    setPosition(*engine, 2, 5, PositionMode::KeepNotes);
    ASSERT_TRUE(setPatternCount(*engine, 5));
    EXPECT_EQ(engine->patternCount, 5u);
    EXPECT_EQ(engine->patternRows[4], 1u) << "new patterns have one empty row";
    EXPECT_TRUE(rowEmpty(*engine, 4, 0));
    // The position was in pattern 2, which disappears here, so it has to move to the last pattern
    // left.
    ASSERT_TRUE(setPatternCount(*engine, 2));
    EXPECT_EQ(engine->pattern.load(), 1u) << "the position stays in the song";
    EXPECT_TRUE(invariantsHold(*engine));
    // Too large a count is clamped and still succeeds, whereas inserting one more pattern into a
    // full song is refused.
    ASSERT_TRUE(setPatternCount(*engine, 300));
    EXPECT_EQ(engine->patternCount, 255u) << "the song file counts patterns in one byte";
    EXPECT_FALSE(insertPattern(*engine, 4, 0));
    EXPECT_TRUE(invariantsHold(*engine));
    ASSERT_TRUE(setPatternCount(*engine, 0));
    EXPECT_EQ(engine->patternCount, 0u);
    EXPECT_EQ(engine->pattern.load(), 0u);
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, InsertAndRemovePatterns)
{
    auto engine = songEngine(3, 4);
    ASSERT_TRUE(engine);
    for (uint32_t p = 0; p < 3; ++p)
        markRows(*engine, p);
    EXPECT_FALSE(insertPattern(*engine, 8, 4)) << "beyond the end";
    // The row count comes before the index: 8 rows at index 1.
    ASSERT_TRUE(insertPattern(*engine, 8, 1));
    ASSERT_EQ(engine->patternCount, 4u);
    EXPECT_EQ(engine->patternRows[1], 8u);
    EXPECT_TRUE(rowEmpty(*engine, 1, 7));
    EXPECT_EQ(cellAt(*engine, 2, 0, 0).instrument, 1) << "the old pattern 1 moved up";
    // An index equal to the pattern count appends. Index 4 was refused above, when there were
    // three patterns, and is accepted now that there are four.
    ASSERT_TRUE(insertPattern(*engine, 0, 4));
    EXPECT_EQ(engine->patternRows[4], 1u) << "at least one row";

    setPosition(*engine, 4, 0, PositionMode::KeepNotes);
    // This takes out the pattern inserted above, so old pattern 1 returns to index 1. Four
    // patterns remain, and position 4 has to come down to 3.
    ASSERT_TRUE(removePattern(*engine, 1));
    EXPECT_EQ(engine->patternCount, 4u);
    EXPECT_EQ(cellAt(*engine, 1, 0, 0).instrument, 1);
    EXPECT_EQ(engine->pattern.load(), 3u);
    EXPECT_FALSE(removePattern(*engine, 4));
    EXPECT_TRUE(invariantsHold(*engine));

    auto single = songEngine(1, 4);
    ASSERT_TRUE(single);
    markRows(*single, 0);
    ASSERT_TRUE(removePattern(*single, 0));
    EXPECT_EQ(single->patternCount, 1u) << "the last pattern is cleared, not removed";
    EXPECT_EQ(single->patternRows[0], 4u);
    EXPECT_TRUE(rowEmpty(*single, 0, 0));
}

TEST(Song, MovePattern)
{
    auto engine = songEngine(4, 2);
    ASSERT_TRUE(engine);
    for (uint32_t p = 0; p < 4; ++p)
        markRows(*engine, p);
    // A row count unlike the others makes it possible to follow patternRows through the move as
    // well.
    ASSERT_TRUE(resizePattern(*engine, 0, 5, false));
    // The pattern is taken out and put back at index 2, and those between move down by one: 0 1 2
    // 3 becomes 1 2 0 3. The instrument byte from markRows tells where a pattern came from.
    movePattern(*engine, 0, 2);
    const uint8_t expected[] = {1, 2, 0, 3};
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(cellAt(*engine, p, 0, 0).instrument, expected[p]) << p;
    EXPECT_EQ(engine->patternRows[2], 5u) << "the row count moves with the pattern";
    movePattern(*engine, 2, 0);
    for (uint32_t p = 0; p < 4; ++p)
        EXPECT_EQ(cellAt(*engine, p, 0, 0).instrument, p);
    movePattern(*engine, 0, 4); // ignored
    EXPECT_EQ(cellAt(*engine, 0, 0, 0).instrument, 0);
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, HalvingKeepsTheEvenRowsAndDoublingSpreadsThem)
{
    auto engine = songEngine(1, 64);
    ASSERT_TRUE(engine);
    markRows(*engine, 0);
    setPosition(*engine, 0, 50, PositionMode::KeepNotes);
    // The last argument asks for scaling instead of cutting off the end: new row r is taken from
    // old row 2r, and the odd rows are dropped.
    ASSERT_TRUE(resizePattern(*engine, 0, 32, true));
    ASSERT_EQ(engine->patternRows[0], 32u);
    for (uint32_t r = 0; r < 32; ++r)
        EXPECT_EQ(cellAt(*engine, 0, r, 0).note, 2 * r) << r;
    // Row 50 is clamped to the last row, not scaled down to 25 along with the cells.
    EXPECT_EQ(engine->row.load(), 31u) << "the position stays in the pattern";

    // After the halving, row r carries the mark 2r, and it now goes back to row 2r. The even rows
    // are as they were at first, while the odd ones stay lost.
    ASSERT_TRUE(resizePattern(*engine, 0, 64, true));
    for (uint32_t r = 0; r < 32; ++r) {
        EXPECT_EQ(cellAt(*engine, 0, 2 * r, 0).note, 2 * r) << r;
        EXPECT_TRUE(rowEmpty(*engine, 0, 2 * r + 1)) << r;
    }
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, StretchingBy1_28LosesNoRow)
{
    // The double command on a 200-row pattern stops at 256 rows: every old row must survive.
    auto engine = songEngine(1, 200);
    ASSERT_TRUE(engine);
    markRows(*engine, 0);
    // 400 is clamped to 256, which stretches by 256 / 200 = 1.28. Neighbouring rows end up more
    // than one row apart, at 1.28, 2.56 and so on before they become whole numbers, so no two of
    // them need to share a target.
    ASSERT_TRUE(resizePattern(*engine, 0, 400, true));
    ASSERT_EQ(engine->patternRows[0], 256u);
    std::vector<int> seen;
    for (uint32_t r = 0; r < 256; ++r) {
        if (!rowEmpty(*engine, 0, r))
            seen.push_back(cellAt(*engine, 0, r, 0).note);
    }
    // Exactly 200 filled rows in ascending order rule out repeated rows as well as lost ones.
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[i], i);
}

TEST(Song, ResizeAndClearRefuseBadArguments)
{
    auto engine = songEngine(1, 8);
    ASSERT_TRUE(engine);
    markRows(*engine, 0);
    EXPECT_FALSE(resizePattern(*engine, 1, 4, false));
    // A count of 0 is refused and leaves the pattern as it was, unlike too large a count, which is
    // clamped.
    EXPECT_FALSE(resizePattern(*engine, 0, 0, false));
    EXPECT_EQ(engine->patternRows[0], 8u);
    ASSERT_TRUE(resizePattern(*engine, 0, 12, false));
    EXPECT_EQ(cellAt(*engine, 0, 7, 0).note, 7);
    EXPECT_TRUE(rowEmpty(*engine, 0, 11)) << "added rows are empty";

    EXPECT_FALSE(clearRows(*engine, 1, 0, 1));
    // A start of 256 or a count of 257 is refused outright. Within those limits a range may run
    // past the end: 100 rows from row 6 of 12 clears the rows that exist.
    EXPECT_FALSE(clearRows(*engine, 0, 256, 1));
    EXPECT_FALSE(clearRows(*engine, 0, 0, 257));
    ASSERT_TRUE(clearRows(*engine, 0, 6, 100)) << "rows past the end are skipped";
    EXPECT_EQ(cellAt(*engine, 0, 5, 0).note, 5);
    EXPECT_TRUE(rowEmpty(*engine, 0, 6));
    // Cleared rows get the unknown state, seen here by its 255, until the row states are built
    // again.
    EXPECT_EQ(engine->rowStates[0][6].tempo, 255);
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, InsertRows)
{
    auto engine = songEngine(1, 64);
    ASSERT_TRUE(engine);
    markRows(*engine, 0);
    ASSERT_TRUE(insertRows(*engine, 0, 0, 4));
    ASSERT_EQ(engine->patternRows[0], 68u);
    for (uint32_t r = 0; r < 4; ++r)
        EXPECT_TRUE(rowEmpty(*engine, 0, r)) << r;
    for (uint32_t r = 4; r < 68; ++r)
        EXPECT_EQ(cellAt(*engine, 0, r, 0).note, r - 4) << r;

    // Inserting at the last row pushes that row down, so mark 63 moves from row 67 to 68 and the
    // new row takes its place.
    ASSERT_TRUE(insertRows(*engine, 0, 67, 1));
    EXPECT_TRUE(rowEmpty(*engine, 0, 67));
    EXPECT_EQ(cellAt(*engine, 0, 68, 0).note, 63);
    // The index must name an existing row, so rows cannot be appended this way, whereas
    // insertPattern accepts an index equal to the count.
    EXPECT_FALSE(insertRows(*engine, 0, 69, 1)) << "at the end";
    // 69 rows leave room for 187. One more is refused without changing anything, so the exact fit
    // right after it still succeeds.
    EXPECT_FALSE(insertRows(*engine, 0, 0, 256 - 69 + 1)) << "beyond 256 rows";
    ASSERT_TRUE(insertRows(*engine, 0, 0, 256 - 69));
    EXPECT_EQ(engine->patternRows[0], 256u);
    EXPECT_FALSE(insertRows(*engine, 1, 0, 1));
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, RemoveRows)
{
    auto engine = songEngine(2, 8);
    ASSERT_TRUE(engine);
    markRows(*engine, 0);
    setPosition(*engine, 0, 7, PositionMode::KeepNotes);
    // The arguments after the engine are a value to hand back, the pattern, the first row and the
    // count. The value is 0 here, so a true result can only mean that rows 2 to 4 were removed.
    ASSERT_TRUE(removeRows(*engine, 0, 0, 2, 3));
    ASSERT_EQ(engine->patternRows[0], 5u);
    const uint8_t expected[] = {0, 1, 5, 6, 7};
    for (uint32_t r = 0; r < 5; ++r)
        EXPECT_EQ(cellAt(*engine, 0, r, 0).note, expected[r]) << r;
    // Row 7 is gone, so the position moves to the new last row.
    EXPECT_EQ(engine->row.load(), 4u);
    // Passing 1 in the refused calls shows that their false result is not the value handed back.
    // That value is returned only when the range covers the whole pattern, as with the 7 below.
    EXPECT_FALSE(removeRows(*engine, 1, 0, 3, 3)) << "past the end";
    EXPECT_FALSE(removeRows(*engine, 1, 2, 0, 1));
    EXPECT_EQ(removeRows(*engine, 7, 0, 0, 5), 7) << "removing every row changes nothing";
    EXPECT_EQ(engine->patternRows[0], 5u);

    // In a pattern of one row, removing that row is the same as removing them all, so both the row
    // and its contents stay.
    ASSERT_TRUE(resizePattern(*engine, 1, 1, false));
    writeCell(*engine, 1, 0, 3, {60, 0, 50, kEmpty, kEmpty});
    EXPECT_EQ(removeRows(*engine, 0, 1, 0, 1), 0);
    EXPECT_EQ(engine->patternRows[1], 1u);
    EXPECT_EQ(cellAt(*engine, 1, 0, 3).note, 60);
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, MoveChannelCarriesCellsStatesAndSettings)
{
    auto engine = songEngine(2, 3);
    ASSERT_TRUE(engine);
    for (uint32_t p = 0; p < 2; ++p) {
        for (uint32_t r = 0; r < 3; ++r) {
            for (uint32_t c = 0; c < 4; ++c)
                writeCell(*engine, p, r, c,
                          {static_cast<uint8_t>(c), kEmpty, kEmpty, kEmpty, kEmpty});
        }
    }
    engine->channels[0].initialPan = 10;
    engine->channels[0].initialVolume = 20;
    engine->channels[0].initialReverb = 30;
    engine->channels[0].muted = 1;
    engine->channels[3].initialPan = 200;
    // The states are built before the move, so the checks further down see whether the move
    // carried them along.
    buildRowStates(*engine, 2);
    // Channel 2 lies between the two ends of the move, so its note would otherwise go on sounding
    // while another channel's cells and settings take its place.
    playNote(*engine, 0, 60, 2, 99);

    // Channel 0 goes to 3 and channels 1 to 3 move down by one, in cells, row states and settings
    // alike. The pan of 200 set on channel 3 is therefore found on channel 2.
    moveChannel(*engine, 0, 3);
    for (uint32_t p = 0; p < 2; ++p) {
        for (uint32_t r = 0; r < 3; ++r) {
            const uint8_t expected[] = {1, 2, 3, 0};
            for (uint32_t c = 0; c < 4; ++c)
                EXPECT_EQ(cellAt(*engine, p, r, c).note, expected[c]) << p << r << c;
        }
    }
    const Channel& moved = engine->channels[3];
    EXPECT_EQ(moved.initialPan, 10);
    EXPECT_EQ(moved.initialVolume, 20);
    EXPECT_EQ(moved.initialReverb, 30);
    EXPECT_EQ(moved.muted, 1u);
    EXPECT_EQ(engine->channels[2].initialPan, 200);
    EXPECT_EQ(engine->rowStates[1][2].pan[3], 10);
    EXPECT_EQ(engine->rowStates[1][2].volume[3], 20);
    EXPECT_EQ(engine->rowStates[1][2].pan[2], 200);
    for (const Channel& channel : engine->channels)
        EXPECT_EQ(channel.active, 0u) << "the move silences the channels";

    // The opposite move shifts the channels between the other way and must restore the first
    // order.
    moveChannel(*engine, 3, 0);
    EXPECT_EQ(cellAt(*engine, 1, 1, 0).note, 0);
    EXPECT_EQ(engine->channels[0].initialPan, 10);
    moveChannel(*engine, 0, 24); // ignored
    moveChannel(*engine, -1, 2);
    EXPECT_EQ(cellAt(*engine, 1, 1, 0).note, 0);
}

TEST(Song, TempoAndSongLength)
{
    auto engine = songEngine(1, 64);
    ASSERT_TRUE(engine);
    EXPECT_DOUBLE_EQ(songLength(*engine), 8.0) << "64 rows at 120 BPM, 4 rows per beat";
    // 32 rows of 0.125 s and 32 of 0.0625 s make 4 + 2 = 6 s.
    writeCell(*engine, 0, 32, 9, {kEmpty, kEmpty, kEmpty, 'T', 240});
    EXPECT_DOUBLE_EQ(songLength(*engine), 6.0) << "the second half at double speed";
    // The appended pattern has no T of its own, so its 64 rows run at 240 BPM and add 4 s.
    ASSERT_TRUE(insertPattern(*engine, 64, 1));
    EXPECT_DOUBLE_EQ(songLength(*engine), 10.0) << "the tempo carries into the next pattern";

    // The tempo is clamped to 1 to 255 and the running tempo follows it. Row times depend on the
    // tempo, so the row states must become invalid.
    setSongTempo(*engine, 0);
    EXPECT_EQ(engine->songTempo, 1);
    EXPECT_EQ(engine->tempo, 1);
    setSongTempo(*engine, 300);
    EXPECT_EQ(engine->songTempo, 255);
    EXPECT_EQ(engine->rowStateValid, 0u);

    ASSERT_TRUE(setPatternCount(*engine, 0));
    EXPECT_EQ(songLength(*engine), 0.0);
}

TEST(Song, InstrumentUsed)
{
    auto engine = songEngine(2, 4);
    ASSERT_TRUE(engine);
    // This is the last channel of the last row in the last pattern, so a search that ends too
    // early misses it. The engine has just one instrument: 7 counts as used because a cell names
    // it, whether or not it exists.
    writeCell(*engine, 1, 3, 23, {60, 7, kEmpty, kEmpty, kEmpty});
    EXPECT_TRUE(instrumentUsed(*engine, 7));
    EXPECT_FALSE(instrumentUsed(*engine, 6));
    // Empty cells hold this value in their instrument byte, so a plain comparison would find it
    // almost everywhere.
    EXPECT_FALSE(instrumentUsed(*engine, 255)) << "255 means no instrument";
    EXPECT_FALSE(instrumentUsed(*engine, -1));
}

TEST(Song, NewSongResetsTheSongButKeepsInstruments)
{
    auto engine = songEngine(3, 8);
    ASSERT_TRUE(engine);
    std::strcpy(engine->title, "Title");
    std::strcpy(engine->comments, "Notes");
    engine->transpose = 3;
    // songTempo is stored with the song and tempo is the running value. They start out different
    // so that both resets are checked.
    engine->songTempo = 90;
    engine->tempo = 87; // as effect T left it
    engine->channels[4].initialPan = 3;
    setPosition(*engine, 2, 4, PositionMode::KeepNotes);
    newSong(*engine);
    EXPECT_EQ(engine->tempo, 120) << "the running tempo shown before playback starts";
    EXPECT_EQ(engine->patternCount, 0u);
    EXPECT_EQ(engine->title[0], 0);
    EXPECT_EQ(engine->comments[0], 0);
    EXPECT_EQ(engine->transpose, 0);
    EXPECT_EQ(engine->songTempo, 120);
    EXPECT_EQ(engine->channels[4].initialPan, 127);
    EXPECT_EQ(engine->pattern.load(), 0u);
    EXPECT_EQ(engine->row.load(), 0u);
    EXPECT_EQ(engine->instrumentCount, 1);
    EXPECT_TRUE(invariantsHold(*engine));
}

TEST(Song, AdoptSongSwapsTheSongAndSilences)
{
    auto engine = songEngine(2, 8);
    ASSERT_TRUE(engine);
    // Built with other counts and settings than the engine, so that a field left behind by the
    // swap is noticed.
    auto staging = songEngine(3, 16);
    ASSERT_TRUE(staging);
    std::strcpy(staging->title, "Staged");
    staging->songTempo = 140;
    staging->globalVolume = 99;
    staging->roomSize = 0.3f;
    staging->channels[5].initialPan = 40;
    staging->channels[5].initialVolume = 50;
    ASSERT_TRUE(setInstrumentCount(*staging, 4));
    writeCell(*staging, 2, 15, 5, {61, 3, 99, kEmpty, kEmpty});

    std::strcpy(engine->title, "Old");
    // The engine is given a sounding note, a running song and a position away from 0:0, so that
    // silencing, stopping and rewinding all have something to undo.
    playNote(*engine, 0, 60, 0, 99);
    startPlayback(*engine);
    setPosition(*engine, 1, 4, PositionMode::KeepNotes);

    adoptSong(*engine, *staging);
    EXPECT_STREQ(engine->title, "Staged");
    EXPECT_EQ(engine->patternCount, 3u);
    EXPECT_EQ(engine->patternRows[2], 16u);
    EXPECT_EQ(cellAt(*engine, 2, 15, 5).note, 61);
    EXPECT_EQ(engine->instrumentCount, 4);
    EXPECT_EQ(engine->songTempo, 140);
    EXPECT_EQ(engine->tempo, 140);
    // masterGain and allocatedRoomSize follow from globalVolume and roomSize, which were only
    // stored in the staging engine. Adopting the song has to bring them up to date.
    EXPECT_EQ(engine->masterGain, 2.0f);
    EXPECT_FLOAT_EQ(engine->allocatedRoomSize, 0.3f);
    EXPECT_EQ(engine->channels[5].initialPan, 40);
    EXPECT_EQ(engine->channels[5].panTarget, 40.0f);
    EXPECT_EQ(engine->playing.load(), 0u);
    EXPECT_EQ(engine->pattern.load(), 0u);
    EXPECT_EQ(engine->row.load(), 0u);
    for (const Channel& channel : engine->channels) {
        EXPECT_EQ(channel.active, 0u);
        // The old instruments now belong to the staging engine, so a pointer kept here would
        // dangle once the caller frees it.
        EXPECT_EQ(channel.instrument, nullptr) << "no pointer into the old instruments";
    }
    EXPECT_TRUE(invariantsHold(*engine));
    // The staging engine now holds the old song, to be freed by the caller.
    EXPECT_STREQ(staging->title, "Old");
    EXPECT_EQ(staging->patternCount, 2u);
    EXPECT_TRUE(invariantsHold(*staging));

    // Instrument 3 exists only in the adopted song, as the old one had a single instrument.
    playNote(*engine, 3, 60, 0, 99);
    EXPECT_EQ(engine->channels[0].instrument, &engine->instruments[3]);
}

// Cells are edited on the interface thread while the audio thread renders the song; run under
// ThreadSanitizer this must stay silent.
TEST(Song, CellEditsWhileRenderingAreRaceFree)
{
    auto engine = songEngine(2, 4);
    ASSERT_TRUE(engine);
    // At this tempo a row lasts 60 / (255 * 32) s, about 7 ms, so many rows pass while the cells
    // are edited.
    engine->rowsPerBeat = 32;
    setSongTempo(*engine, 255);
    {
        // The lock is held in its own block, because keeping it longer would shut out the audio
        // thread that starts below.
        EngineLock hold(engine->lock);
        startPlayback(*engine);
    }
    std::atomic<bool> done{false};
    std::atomic<int> rowsSeen{0};
    std::thread audio([&] {
        ScopedDenormalFlush flush;
        float out[256];
        // Rows run from 0 to 3, so 99 makes the first row seen count as a change.
        uint32_t lastRow = 99;
        while (!done.load()) {
            // Taken again for each render call and dropped in between, which gives other threads a
            // chance to get it.
            EngineLock hold(engine->lock);
            render(*engine, out, 256);
            const uint32_t row = engine->row.load(std::memory_order_relaxed);
            if (row != lastRow)
                rowsSeen.fetch_add(1);
            lastRow = row;
        }
    });
    // B, C and T are left out, so the edits change neither the order of the rows nor the tempo.
    const uint8_t effects[] = {'M', 'X', 'A', 'Q', 'E', 'N', 'D', 'I'};
    // Makes at least 4000 edits and goes on until 20 row changes were seen, so the test cannot
    // finish before the audio thread has really played alongside the edits.
    for (int i = 0; i < 4000 || rowsSeen.load() < 20; ++i) {
        // The low bits of i go through both patterns and the four rows. 7 shares no factor with
        // 24, so 24 edits in a row reach 24 different channels.
        const uint32_t p = i & 1, r = (i >> 1) & 3, c = (i * 7) % kChannelCount;
        EXPECT_TRUE(setCell(*engine, p, r, c,
                            packCell(static_cast<uint8_t>(48 + i % 24), 0,
                                     static_cast<uint8_t>(i % 100), effects[i % 8]),
                            static_cast<uint8_t>(i)));
        if (i % 64 == 0)
            writeCell(*engine, p, r, c, PatternCell{});
    }
    done = true;
    // The thread uses locals of this test by reference, so it has to end before they go out of
    // scope.
    audio.join();
    EXPECT_GE(rowsSeen.load(), 20) << "the song played while the cells changed";
    EXPECT_TRUE(engine->playing.load());
}

// The structural operations take the lock themselves: rows, patterns, channels and the tempo change
// under a playing song without a race (under ThreadSanitizer) and without a read outside the arrays
// (under AddressSanitizer).
TEST(Song, StructuralEditsWhileRenderingAreSafe)
{
    auto engine = songEngine(3, 4);
    ASSERT_TRUE(engine);
    engine->rowsPerBeat = 32;
    setSongTempo(*engine, 255);
    // Each row asks for a jump to row 1, so playback keeps jumping while rows and patterns come
    // and go beneath it.
    for (uint32_t p = 0; p < 3; ++p) {
        for (uint32_t r = 0; r < 4; ++r)
            writeCell(*engine, p, r, r, {static_cast<uint8_t>(60 + r), 0, 80, 'C', 1});
    }
    {
        EngineLock hold(engine->lock);
        startPlayback(*engine);
    }
    std::atomic<bool> done{false};
    std::thread audio([&] {
        ScopedDenormalFlush flush;
        float out[128];
        while (!done.load()) {
            EngineLock hold(engine->lock);
            render(*engine, out, 128);
        }
    });
    for (int i = 0; i < 300; ++i) {
        // The count can be read without the lock because only this thread changes it.
        const uint32_t p = static_cast<uint32_t>(i) % engine->patternCount;
        // A pattern of n rows grows to n + 3 and then loses rows 1 to 3. Its length ends up
        // unchanged, and as n is at least 1 a row is left over, so the removal is never the case
        // that covers the whole pattern.
        EXPECT_TRUE(insertRows(*engine, p, 0, 3));
        EXPECT_TRUE(removeRows(*engine, 0, p, 1, 3));
        moveChannel(*engine, i % 4, (i + 3) % 24);
        setSongTempo(*engine, 200 + i % 55);
        // One insertion is followed by up to two removals, so the count falls from 3 to 1 within
        // six passes and then moves between 1 and 2. The guard skips the case in which the last
        // pattern would only be cleared.
        if (i % 3 == 0) {
            EXPECT_TRUE(insertPattern(*engine, 2 + i % 5, p));
        } else if (engine->patternCount > 1) {
            EXPECT_TRUE(removePattern(*engine, p));
        }
        // The edits above make the row states stale, so this call also rebuilds them while the
        // other thread renders.
        EXPECT_GT(songLength(*engine), 0.0);
    }
    done = true;
    audio.join();
    EXPECT_TRUE(invariantsHold(*engine));
    // Checked after the join, when the position no longer moves: it must name an existing pattern,
    // and a row within that pattern's present length.
    EXPECT_LT(engine->pattern.load(), engine->patternCount);
    EXPECT_LT(engine->row.load(), engine->patternRows[engine->pattern.load()]);
}

} // namespace
} // namespace quorvel
