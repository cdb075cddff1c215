/*
 * Checks the sequencer by stepping a small in-memory song block by block and comparing position,
 * timing, channel and envelope state with values worked out by hand. A test builds its engine with
 * songEngine, writes cells with put, starts playback and then advances by sequencerStep, by
 * nextRow for the rest of a row, or by render for a whole song. A block is 8 samples, so expected
 * times are given in samples or in blocks. The order of calls matters: a position set before
 * startPlayback is where a stopped song begins, while startPlayback on a playing song goes back to
 * the top.
 */
#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace quorvel {
namespace {

// An engine with one default instrument and `patterns` patterns of `rows` empty rows.
std::unique_ptr<FmEngine> songEngine(int rate, uint32_t patterns, uint32_t rows)
{
    // Any step that fails gives a null engine instead of a half-built song, so each caller asserts
    // the pointer before using it.
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine || !setSampleRate(*engine, rate) || !setInstrumentCount(*engine, 1) ||
        !setPatternCount(*engine, patterns))
        return nullptr;
    for (uint32_t p = 0; p < patterns; ++p) {
        if (!resizePattern(*engine, p, rows, false))
            return nullptr;
    }
    return engine;
}

// A cell lists note, instrument, volume, effect letter and effect value in that order, with kEmpty
// for a field that is not set. ASSERT_TRUE needs a void function and leaves only this helper when
// it fails: the test is marked failed but runs on without the cell.
void put(FmEngine& engine, uint32_t p, uint32_t r, uint32_t c, PatternCell cell)
{
    ASSERT_TRUE(writeCell(engine, p, r, c, cell));
}

// Runs the sequencer until the next row starts; returns the blocks it took.
int nextRow(FmEngine& engine)
{
    int blocks = 0;
    // samplesInRow is already 0 when a row is about to start, so the step has to come before the
    // test or the loop would end at once. Called in mid-row, this runs only what is left of that
    // row. It returns before the new row's cells are played; the next sequencerStep does that.
    do {
        sequencerStep(engine);
        ++blocks;
    } while (engine.samplesInRow != 0 && blocks < 1000000);
    // The cap ends the loop if samplesInRow does not come back to 0, so a stuck sequencer gives a
    // failed test and not a hang.
    return blocks;
}

struct Position {
    uint32_t pattern, row;
};
// Pattern and row are loaded one after the other, not as a pair. That is enough here because the
// thread that reads them is also the one that steps the sequencer.
Position position(const FmEngine& engine)
{
    return {engine.pattern.load(), engine.row.load()};
}

TEST(Sequencer, RowAndTickLengthsInDoublePrecision)
{
    struct Case {
        int rate, tempo, rowsPerBeat;
        double rowSamples, tickBlocks;
    };
    // A row lasts rate x 60 / (tempo x rowsPerBeat) samples and a tick is a 25th of it, counted in
    // 8-sample blocks. For 44100 Hz, 120 BPM and 4 rows: 2646000 / 480 = 5512.5 samples, and
    // 5512.5 / 8 / 25 = 27.5625 blocks.
    const Case cases[] = {
        {44100, 120, 4, 5512.5, 27.5625},
        // Exactly 30 blocks: in wider precision the tick would be a hair longer and every tick
        // would come one block late.
        {48000, 120, 4, 6000.0, 30.0},
        {48000, 240, 8, 1500.0, 7.5},
        {44100, 0, 0, 2646000.0, 13230.0}, // 0 counts as 1, never a division by zero
    };
    for (const Case& c : cases) {
        auto engine = songEngine(c.rate, 1, 1);
        ASSERT_TRUE(engine);
        engine->tempo = static_cast<uint8_t>(c.tempo);
        engine->rowsPerBeat = static_cast<uint8_t>(c.rowsPerBeat);
        // Compared exactly, without a tolerance, because the last bit of these doubles can decide
        // in which block a row or tick falls.
        EXPECT_EQ(rowLengthSamples(*engine), c.rowSamples) << c.rate << " " << c.tempo;
        EXPECT_EQ(tickLengthBlocks(*engine), c.tickBlocks) << c.rate << " " << c.tempo;
    }
}

TEST(Sequencer, RowsCarryWhatTheirLastBlockRanPastTheirLength)
{
    auto engine = songEngine(44100, 1, 8);
    ASSERT_TRUE(engine);
    startPlayback(*engine);
    // 5512.5 samples a row, rows changing on 8-sample blocks: the first row ends after 690 blocks
    // (5520 samples, 7.5 past its length), and the next one that much earlier, after 689.
    for (int b = 0; b < 689; ++b)
        sequencerStep(*engine);
    EXPECT_EQ(engine->row.load(), 0u);
    sequencerStep(*engine);
    EXPECT_EQ(engine->row.load(), 1u);
    // Row n starts on the first block at or after n x 5512.5 samples.
    int blocks = 690;
    // The pattern has 8 rows, so the round with n = 8 measures the end of row 7 and the wrap to
    // row 0: the carry has to survive the wrap too. For n = 2 the sum is 11025 / 8 = 1378.125, so
    // block 1379, which is 690 + 689.
    for (int n = 2; n <= 8; ++n) {
        blocks += nextRow(*engine);
        EXPECT_EQ(blocks, static_cast<int>(std::ceil(n * 5512.5 / 8))) << "row " << n;
    }
}

// Played to its end, a song lasts what its tempo says: the blocks rendered until playback stops
// cover the length the program shows, and overrun it by less than one block, however long the
// song; with rows rounded up to whole blocks a two-minute song would end 0.3 s late.
TEST(Sequencer, PlayedSongLastsTheLengthShownToWithinOneBlock)
{
    struct Case {
        int rate, tempo, rowsPerBeat;
        uint32_t patterns, rows;
        uint8_t laterTempo; // T on row 3 of pattern 0, 0 none
    };
    // The cases mix long songs, where a small error per row adds up over hundreds of rows, with
    // very short rows, where rounding to blocks weighs most. The first has 960 rows of 60 / (119 x
    // 4) s, about 121 s.
    const Case cases[] = {
        {44100, 119, 4, 4, 240, 0}, // about two minutes
        {48000, 160, 4, 8, 128, 0}, // about 96 s
        {44100, 125, 6, 2, 64, 77}, // a tempo change
        {32000, 233, 7, 3, 100, 0}, // rows of 1177.2 samples
        {48000, 255, 32, 1, 64, 0}, // rows of 352.9 samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.tempo << " BPM, " << c.rowsPerBeat
                                        << " rows a beat");
        auto engine = songEngine(c.rate, c.patterns, c.rows);
        ASSERT_TRUE(engine);
        engine->songTempo = static_cast<uint8_t>(c.tempo);
        engine->rowsPerBeat = static_cast<uint8_t>(c.rowsPerBeat);
        // The new tempo already holds for the row that carries it: with 2 patterns of 64 rows, 3
        // rows run at 125 BPM and the other 125 at 77.
        if (c.laterTempo)
            put(*engine, 0, 3, 5, {kEmpty, kEmpty, kEmpty, 'T', c.laterTempo});
        // songLength gives seconds; times the rate it is in samples and can be compared with the
        // rendered frames. It is usually not a multiple of 8.
        const double shown = songLength(*engine) * c.rate;
        startPlayback(*engine);
        // With a limit of 0 the first wrap already exceeds it, so playback stops after exactly one
        // pass.
        engine->loopLimit = 0;
        // Two channels of 8 frames, one block per render call, so the playing flag is looked at
        // after each block and the count is exact to 8 frames.
        std::vector<float> out(2 * 8);
        uint64_t frames = 0;
        // The bound of 400 s of audio is well above the longest case and ends the loop if the song
        // fails to stop.
        while (engine->playing.load() && frames < 400u * static_cast<uint64_t>(c.rate)) {
            render(*engine, out.data(), out.size());
            frames += 8;
        }
        // frames grows in steps of 8, so the two bounds together leave one possible value: the end
        // of the first block that reaches the shown length.
        EXPECT_GE(static_cast<double>(frames), shown);
        EXPECT_LT(static_cast<double>(frames), shown + 8);
    }
}

TEST(Sequencer, TicksComeEvery30BlocksAt48000)
{
    auto engine = songEngine(48000, 1, 2);
    ASSERT_TRUE(engine);
    put(*engine, 0, 0, 0, {kEmpty, kEmpty, kEmpty, 'N', 27}); // volume -0.01 per tick
    // The slide stands on both rows so that ticks in the second row can be seen as well.
    put(*engine, 0, 1, 0, {kEmpty, kEmpty, kEmpty, 'N', 27});
    startPlayback(*engine);
    std::vector<int> tickBlocks;
    float volume = engine->channels[0].volume;
    // Counting from 1 makes b the number of blocks run so far. 1500 blocks are the two rows
    // exactly: 6000 / 8 = 750 blocks each.
    for (int b = 1; b <= 1500; ++b) {
        sequencerStep(*engine);
        // A tick shows only as a change of volume, so the slide must not reach its lower end
        // during the run. It doesn't: 49 ticks of 0.01 take 1.0 down to 0.51.
        if (engine->channels[0].volume != volume)
            tickBlocks.push_back(b);
        volume = engine->channels[0].volume;
    }
    // The clock runs across rows: ticks at blocks 31, 61, ... 1471, 25 per row on average.
    ASSERT_EQ(tickBlocks.size(), 49u);
    for (size_t i = 0; i < tickBlocks.size(); ++i)
        EXPECT_EQ(tickBlocks[i], 31 + 30 * static_cast<int>(i));
    EXPECT_NEAR(volume, 0.51f, 1e-4);
}

TEST(Sequencer, LastRowWrapsToPatternZeroAndCountsALoop)
{
    auto engine = songEngine(48000, 2, 2);
    ASSERT_TRUE(engine);
    // Set while the song is stopped, so startPlayback begins on the last row of the last pattern
    // and a single nextRow reaches the wrap.
    setPosition(*engine, 1, 1, PositionMode::KeepNotes);
    startPlayback(*engine);
    nextRow(*engine);
    EXPECT_EQ(position(*engine).pattern, 0u);
    EXPECT_EQ(position(*engine).row, 0u);
    EXPECT_EQ(engine->loopCount, 1);
    EXPECT_EQ(engine->playing.load(), 1u);
}

TEST(Sequencer, LoopLimitStopsPlayback)
{
    auto engine = songEngine(48000, 1, 2);
    ASSERT_TRUE(engine);
    startPlayback(*engine);
    // A limit of 1 allows one wrap: playback goes on at loopCount 1 and stops when the second wrap
    // would make it 2.
    engine->loopLimit = 1;
    nextRow(*engine);
    nextRow(*engine); // first wrap: loop 1
    EXPECT_EQ(engine->playing.load(), 1u);
    nextRow(*engine);
    nextRow(*engine); // second wrap exceeds the limit
    EXPECT_EQ(engine->playing.load(), 0u);
}

TEST(Sequencer, JumpsLandWhereTheyShould)
{
    struct Case {
        const char* name;
        uint32_t fromPattern, fromRow;
        std::vector<PatternCell> effects; // on channels 0, 1, ... of the starting row
        Position expected;
        int loops;
    };
    // The normal advance comes first and the jump then replaces what it names. B from row 5
    // therefore lands on row 6 of its target and from the last row on row 0; C from row 7 of
    // pattern 0 first moves to pattern 1, then to row 4. A jump counts as a loop even when it goes
    // forward. C on the song's last row counts two, the wrap and the jump, while B there counts
    // one.
    const Case cases[] = {
        {"B continues at the next row of the target",
         0,
         5,
         {{kEmpty, kEmpty, kEmpty, 'B', 2}},
         {2, 6},
         1},
        {"C jumps within the pattern", 0, 5, {{kEmpty, kEmpty, kEmpty, 'C', 2}}, {0, 2}, 1},
        {"B and C on one row",
         0,
         5,
         {{kEmpty, kEmpty, kEmpty, 'B', 2}, {kEmpty, kEmpty, kEmpty, 'C', 3}},
         {2, 3},
         1},
        {"B beyond the last pattern lands on the last",
         0,
         5,
         {{kEmpty, kEmpty, kEmpty, 'B', 99}},
         {2, 6},
         1},
        {"C beyond the last row lands on the last",
         1,
         2,
         {{kEmpty, kEmpty, kEmpty, 'C', 200}},
         {1, 7},
         1},
        {"C on the last row goes to the next pattern",
         0,
         7,
         {{kEmpty, kEmpty, kEmpty, 'C', 4}},
         {1, 4},
         1},
        {"C on the song's last row wraps, then jumps",
         2,
         7,
         {{kEmpty, kEmpty, kEmpty, 'C', 4}},
         {0, 4},
         2},
        {"B on the last row of the last pattern",
         2,
         7,
         {{kEmpty, kEmpty, kEmpty, 'B', 1}},
         {1, 0},
         1},
    };
    for (const Case& c : cases) {
        auto engine = songEngine(48000, 3, 8);
        ASSERT_TRUE(engine);
        for (size_t k = 0; k < c.effects.size(); ++k)
            put(*engine, c.fromPattern, c.fromRow, static_cast<uint32_t>(k), c.effects[k]);
        setPosition(*engine, c.fromPattern, static_cast<int32_t>(c.fromRow),
                    PositionMode::KeepNotes);
        startPlayback(*engine);
        nextRow(*engine);
        EXPECT_EQ(position(*engine).pattern, c.expected.pattern) << c.name;
        EXPECT_EQ(position(*engine).row, c.expected.row) << c.name;
        EXPECT_EQ(engine->loopCount, c.loops) << c.name;
        // -1 means that no jump is waiting, since 0 is a valid pattern and row. A value left
        // behind would send the next row change off course again.
        EXPECT_EQ(engine->pendingPattern, -1) << c.name;
        EXPECT_EQ(engine->pendingRow, -1) << c.name;
    }
}

TEST(Sequencer, SetPositionClamps)
{
    auto engine = songEngine(48000, 3, 8);
    ASSERT_TRUE(engine);
    // Pattern 2 is made shorter than the others so that the row limit has to come from the target
    // pattern: row 100 lands on 4 there, not on 7.
    ASSERT_TRUE(resizePattern(*engine, 2, 5, false));
    struct Case {
        uint32_t pattern;
        int32_t row;
        Position expected;
    };
    // The pattern is unsigned and its largest value must land on the last pattern, not be taken
    // for -1 and land on the first. The row is signed, so -5 has to become 0.
    const Case cases[] = {
        {1, 3, {1, 3}}, {99, 3, {2, 3}}, {0xFFFFFFFF, 0, {2, 0}}, {2, 100, {2, 4}}, {1, -5, {1, 0}},
    };
    for (const Case& c : cases) {
        setPosition(*engine, c.pattern, c.row, PositionMode::KeepNotes);
        EXPECT_EQ(position(*engine).pattern, c.expected.pattern) << c.pattern << " " << c.row;
        EXPECT_EQ(position(*engine).row, c.expected.row) << c.pattern << " " << c.row;
    }
    // Without patterns there is no last one to clamp to, and count - 1 would wrap around in
    // unsigned arithmetic, so the position has to fall back to 0, 0.
    ASSERT_TRUE(setPatternCount(*engine, 0));
    setPosition(*engine, 5, 5, PositionMode::Silence);
    EXPECT_EQ(position(*engine).pattern, 0u);
    EXPECT_EQ(position(*engine).row, 0u);
    startPlayback(*engine);
    EXPECT_EQ(engine->playing.load(), 0u) << "nothing to play without patterns";
}

TEST(Sequencer, PlayWhilePlayingRestartsFromTheTop)
{
    auto engine = songEngine(48000, 3, 8);
    ASSERT_TRUE(engine);
    put(*engine, 1, 3, 0, {60, 0, 99, kEmpty, kEmpty});
    setPosition(*engine, 1, 3, PositionMode::KeepNotes);
    startPlayback(*engine);
    EXPECT_EQ(position(*engine).pattern, 1u) << "a stopped song starts at its position";
    sequencerStep(*engine);
    EXPECT_EQ(engine->channels[0].note, 60);
    nextRow(*engine);
    startPlayback(*engine);
    // Read before another step runs, so startPlayback itself must have moved the position and
    // silenced the channel.
    EXPECT_EQ(position(*engine).pattern, 0u);
    EXPECT_EQ(position(*engine).row, 0u);
    EXPECT_EQ(engine->channels[0].active, 0u) << "the restart silences the old notes";
    EXPECT_EQ(engine->playing.load(), 1u);
}

TEST(Sequencer, RowPlaysNotesReleasesAndHonoursDelay)
{
    auto engine = songEngine(48000, 1, 4);
    ASSERT_TRUE(engine);
    put(*engine, 0, 0, 0, {60, 0, 99, kEmpty, kEmpty});
    put(*engine, 0, 0, 1, {64, 0, 99, kEmpty, kEmpty});
    put(*engine, 0, 1, 0, {kNoteOff, kEmpty, kEmpty, kEmpty, kEmpty});
    put(*engine, 0, 1, 1, {kNoteOff, kEmpty, kEmpty, 'D', 4}); // released later by the delay
    startPlayback(*engine);
    sequencerStep(*engine);
    EXPECT_EQ(engine->channels[0].note, 60);
    EXPECT_EQ(engine->channels[0].rowNote, 60);
    EXPECT_EQ(engine->channels[1].note, 64);
    nextRow(*engine);
    // nextRow stopped at the start of row 1 with its cells still unplayed; this step plays them,
    // so the releases can be checked one block into the row.
    sequencerStep(*engine);
    EXPECT_EQ(engine->lanes.envelopeStage[0][0], kStageRelease);
    // The first index is the operator, the second the lane, which laneOf finds from the channel.
    // The note-off on channel 1 must not have taken effect yet in the row's first block; by the
    // end of the row it must have.
    EXPECT_EQ(engine->lanes.envelopeStage[0][laneOf(*engine, 1)], kStageDelay);
    nextRow(*engine);
    EXPECT_EQ(engine->lanes.envelopeStage[0][laneOf(*engine, 1)], kStageRelease);
}

TEST(Sequencer, VolumeOnlyCellChangesTheLevelWithoutRestarting)
{
    auto engine = songEngine(48000, 1, 2);
    ASSERT_TRUE(engine);
    put(*engine, 0, 0, 0, {60, 0, 99, kEmpty, kEmpty});
    put(*engine, 0, 1, 0, {kEmpty, kEmpty, 40, kEmpty, kEmpty});
    engine->instruments[0].operators[0].velocitySensitivity = 99; // level follows the volume
    startPlayback(*engine);
    // Leaves row 0 played and row 1 not yet read, so the marks set below are in place before the
    // volume-only cell is handled.
    nextRow(*engine);
    ChannelOperator& op = engine->channels[0].operators[0];
    OperatorLanes& lanes = engine->lanes;
    const float fullLevel = lanes.level[0][0];
    op.stageCounter = 777; // a restart would reset it
    // Put in by hand like the counter: if the cell started the note again, the envelope would
    // leave this stage.
    lanes.envelopeStage[0][0] = kStageSustain;
    sequencerStep(*engine);
    EXPECT_EQ(op.stageCounter, 777u);
    EXPECT_EQ(lanes.envelopeStage[0][0], kStageSustain);
    EXPECT_EQ(engine->channels[0].noteVolume, 40);
    // The same level a new note at volume 40 gets.
    playNote(*engine, 0, 60, 5, 40);
    EXPECT_EQ(lanes.level[0][0], lanes.level[0][laneOf(*engine, 5)]);
    EXPECT_LT(lanes.level[0][0], fullLevel);
}

TEST(Sequencer, RowStatesCarryVolumePanTempoAndTime)
{
    auto engine = songEngine(48000, 2, 4);
    ASSERT_TRUE(engine);
    engine->channels[3].initialVolume = 70;
    engine->channels[3].initialPan = 20;
    put(*engine, 0, 1, 3, {kEmpty, kEmpty, kEmpty, 'M', 30});
    put(*engine, 0, 2, 3, {kEmpty, kEmpty, kEmpty, 'X', 200});
    put(*engine, 0, 2, 5, {kEmpty, kEmpty, kEmpty, 'T', 240});
    put(*engine, 1, 1, 0, {kEmpty, kEmpty, kEmpty, 'T', 0});
    // States are indexed by pattern, then row, and hold volume and pan per channel as they stand
    // once that row's effects are applied. Volume, pan and tempo carry on from row to row and
    // across patterns.
    buildRowStates(*engine, engine->patternCount);
    EXPECT_EQ(engine->rowStateValid, 1u);
    const auto& s0 = engine->rowStates[0];
    const auto& s1 = engine->rowStates[1];
    EXPECT_EQ(s0[0].volume[3], 70);
    EXPECT_EQ(s0[0].pan[3], 20);
    EXPECT_EQ(s0[1].volume[3], 30);
    EXPECT_EQ(s0[2].pan[3], 200);
    EXPECT_EQ(s1[0].volume[3], 30) << "pattern 1 continues from the last row of pattern 0";
    EXPECT_EQ(s1[0].pan[3], 200);
    EXPECT_EQ(s0[1].tempo, 120);
    EXPECT_EQ(s0[2].tempo, 240);
    EXPECT_EQ(s1[1].tempo, 1) << "T 0 counts as 1";
    // 120 BPM at 4 rows per beat is 0.125 s a row, 240 BPM 0.0625 s.
    EXPECT_FLOAT_EQ(s0[2].time, 0.25f);
    // time is the start of a row in seconds, and T already shortens its own row: row 2 starts at
    // 0.25 and lasts 0.0625. Two more such rows bring pattern 1 row 1 to 0.4375. At tempo 1 that
    // row lasts 60 / 4 = 15 s, which shows in the start of row 2.
    EXPECT_FLOAT_EQ(s0[3].time, 0.3125f);
    EXPECT_FLOAT_EQ(s1[1].time, 0.4375f);
    EXPECT_FLOAT_EQ(s1[2].time, 0.4375f + 15.0f);
}

// The song length and the refresh before a play start make the row states apart from the engine
// and swap them in: they must be the ones the engine builds in place, and valid afterwards, or a
// play start would use stale ones; valid states are left as they are.
TEST(Sequencer, SongLengthAndRefreshPutInTheRowStatesTheEngineBuildsInPlace)
{
    auto engine = songEngine(48000, 3, 8);
    ASSERT_TRUE(engine);
    engine->channels[7].initialVolume = 55;
    put(*engine, 0, 3, 7, {kEmpty, kEmpty, kEmpty, 'M', 12});
    put(*engine, 1, 0, 2, {kEmpty, kEmpty, kEmpty, 'T', 60});
    put(*engine, 2, 5, 7, {kEmpty, kEmpty, kEmpty, 'X', 9});
    buildRowStates(*engine, engine->patternCount);
    // A copy, because the engine's own states are cleared and rebuilt below.
    const std::vector<std::vector<RowState>> inPlace = engine->rowStates;
    std::vector<std::vector<RowState>> apart;
    computeRowStates(*engine, apart);
    // Compares field by field, since a memcmp over the whole struct would also take in any padding
    // bytes, whose values are not defined.
    const auto same = [](const RowState& a, const RowState& b) {
        return a.time == b.time && a.tempo == b.tempo &&
               std::memcmp(a.volume, b.volume, sizeof a.volume) == 0 &&
               std::memcmp(a.pan, b.pan, sizeof a.pan) == 0;
    };
    // Resets the contents but keeps the sizes, so a state that was not written again differs from
    // the expected one.
    const auto clearStates = [&] {
        for (auto& pattern : engine->rowStates)
            for (RowState& state : pattern)
                state = RowState{};
    };

    for (const bool byLength : {true, false}) {
        SCOPED_TRACE(byLength ? "songLength" : "refreshRowStates");
        // Both the flag and the contents are reset for each of the two ways, so the second can't
        // pass on what the first one built.
        engine->rowStateValid = 0;
        clearStates();
        if (byLength) // 8 rows at 120 BPM, then 16 at 60 BPM, 4 rows a beat
            EXPECT_DOUBLE_EQ(songLength(*engine), 1.0 + 4.0);
        else
            refreshRowStates(*engine);
        EXPECT_EQ(engine->rowStateValid, 1u);
        ASSERT_EQ(engine->rowStates.size(), inPlace.size());
        ASSERT_EQ(apart.size(), inPlace.size());
        for (size_t p = 0; p < inPlace.size(); ++p) {
            ASSERT_EQ(engine->rowStates[p].size(), inPlace[p].size());
            ASSERT_EQ(apart[p].size(), inPlace[p].size());
            for (size_t r = 0; r < inPlace[p].size(); ++r) {
                EXPECT_TRUE(same(engine->rowStates[p][r], inPlace[p][r]))
                    << "pattern " << p << " row " << r;
                EXPECT_TRUE(same(apart[p][r], inPlace[p][r])) << "pattern " << p << " row " << r;
            }
        }
    }
    // The flag is still 1 here while the contents are wiped, so a refresh that respects it changes
    // nothing. A rebuild would put the 60 of the T effect back into pattern 1 row 0.
    clearStates();
    refreshRowStates(*engine);
    EXPECT_EQ(engine->rowStates[1][0].tempo, RowState{}.tempo) << "valid states were rebuilt";
}

TEST(Sequencer, StartInTheMiddleAppliesTheRowState)
{
    auto engine = songEngine(48000, 1, 8);
    ASSERT_TRUE(engine);
    put(*engine, 0, 2, 4, {kEmpty, kEmpty, kEmpty, 'M', 50});
    put(*engine, 0, 3, 4, {kEmpty, kEmpty, kEmpty, 'X', 10});
    put(*engine, 0, 3, 0, {kEmpty, kEmpty, kEmpty, 'T', 90});
    engine->channels[4].initialReverb = 30;
    // Given an odd value on purpose: the start has to bring it back to 1.0.
    engine->channels[4].pitchBend = 0.5f;
    // Row 5 lies after all the effects, and no step is run, so the values checked below can come
    // only from the row state and the channel's initial settings.
    setPosition(*engine, 0, 5, PositionMode::KeepNotes);
    startPlayback(*engine);
    const Channel& channel = engine->channels[4];
    EXPECT_EQ(engine->tempo, 90);
    EXPECT_EQ(channel.volume, volumeCurve[50]);
    EXPECT_EQ(channel.pan, 10.0f);
    // Pan and its target have to agree, or the channel would start with a glide from an old
    // position.
    EXPECT_EQ(channel.panTarget, 10.0f);
    EXPECT_EQ(channel.reverbSend, volumeCurve[30]);
    EXPECT_EQ(channel.pitchBend, 1.0f);
    EXPECT_EQ(engine->masterGain, 2 * volumeCurve[60]);
}

TEST(Sequencer, JumpWhilePlayingAfterInsertingRowsKeepsTheChannelsAudible)
{
    // Inserted rows carry unknown row states; a jump to one of them must not read volume 255.
    auto engine = songEngine(48000, 1, 8);
    ASSERT_TRUE(engine);
    startPlayback(*engine);
    ASSERT_TRUE(insertRows(*engine, 0, 2, 4));
    // The song is already playing and startPlayback is not called again, so the jump itself has to
    // supply good values. No effect is set in the song, hence full volume and 120 BPM.
    setPosition(*engine, 0, 3, PositionMode::ReleaseNotes);
    EXPECT_EQ(engine->channels[0].volume, 1.0f);
    EXPECT_EQ(engine->tempo, 120);
}

TEST(Sequencer, PauseReleasesAndStopSilences)
{
    auto engine = songEngine(48000, 1, 4);
    ASSERT_TRUE(engine);
    put(*engine, 0, 0, 0, {60, 0, 99, kEmpty, kEmpty});
    startPlayback(*engine);
    sequencerStep(*engine);
    pausePlaybackEngine(*engine);
    EXPECT_EQ(engine->playing.load(), 0u);
    // Pausing lets the note go into its release, while stopping below makes the channel inactive
    // at once.
    EXPECT_EQ(engine->lanes.envelopeStage[0][0], kStageRelease);
    EXPECT_FALSE(engine->channels[0].instrumentLoaded);
    startPlayback(*engine);
    sequencerStep(*engine);
    stopPlaybackEngine(*engine);
    EXPECT_EQ(engine->playing.load(), 0u);
    EXPECT_EQ(engine->channels[0].active, 0u);
}

TEST(Sequencer, EmptySongStopsInsteadOfReading)
{
    auto engine = songEngine(48000, 1, 4);
    ASSERT_TRUE(engine);
    startPlayback(*engine);
    // The patterns vanish while the song is playing, so the step has to check that its pattern
    // exists before reading a cell, and must end playback.
    ASSERT_TRUE(setPatternCount(*engine, 0));
    sequencerStep(*engine);
    EXPECT_EQ(engine->playing.load(), 0u);
}

TEST(Sequencer, PatternOf256RowsPlaysThrough)
{
    auto engine = songEngine(48000, 1, 256);
    ASSERT_TRUE(engine);
    // Together with tempo 255 this keeps rows short: 48000 x 60 / (255 x 32) is about 353 samples,
    // or some 45 blocks.
    engine->rowsPerBeat = 32;
    setSongTempo(*engine, 255);
    // Row 255 is the highest index that fits in eight bits, while the count of 256 does not. A row
    // count kept in a byte would become 0 and this note would not be reached.
    put(*engine, 0, 255, 7, {72, 0, 99, kEmpty, kEmpty});
    setPosition(*engine, 0, 254, PositionMode::KeepNotes);
    startPlayback(*engine);
    nextRow(*engine);
    sequencerStep(*engine);
    EXPECT_EQ(engine->row.load(), 255u);
    EXPECT_EQ(engine->channels[7].note, 72);
    nextRow(*engine);
    EXPECT_EQ(engine->row.load(), 0u);
    EXPECT_EQ(engine->loopCount, 1);
}

} // namespace
} // namespace quorvel
