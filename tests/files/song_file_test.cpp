#include "../support/temp_folder.h"

#include "engine/render.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/voice.h"
#include "files/block.h"
#include "files/song_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>

namespace quorvel {
namespace {

using test::TempFolder;

std::unique_ptr<FmEngine> newEngine()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    if (!engine)
        throw std::runtime_error("createEngine failed");
    return engine;
}

std::vector<uint8_t> saved(FmEngine& engine)
{
    std::vector<uint8_t> bytes;
    if (!saveSongToBytes(engine, bytes))
        throw std::runtime_error("saveSongToBytes failed");
    return bytes;
}

// Rewrites the trailer after a test edited the file, so that only the edit is tested.
void fixChecksum(std::vector<uint8_t>& bytes)
{
    const uint32_t sum = adler32(bytes.data(), bytes.size() - 4);
    for (int i = 0; i < 4; ++i)
        bytes[bytes.size() - 4 + i] = static_cast<uint8_t>(sum >> (8 * i));
}

// Offset of the pattern count in a file whose three strings are empty.
constexpr size_t kPatternCountAtEmptyStrings = 6 + 3 + 6 + 72;

// A one-pattern, one-instrument song with empty strings: small enough to damage at every byte.
std::unique_ptr<FmEngine> smallSong()
{
    auto engine = newEngine();
    setPatternCount(*engine, 1);
    resizePattern(*engine, 0, 4, false);
    setInstrumentCount(*engine, 1);
    cellAt(*engine, 0, 0, 0) = {60, 0, 80, 'A', 0x37};
    cellAt(*engine, 0, 3, 23) = {kNoteOff, kEmpty, kEmpty, kEmpty, kEmpty};
    return engine;
}

void expectSameSong(const FmEngine& a, const FmEngine& b)
{
    EXPECT_STREQ(a.title, b.title);
    EXPECT_STREQ(a.author, b.author);
    EXPECT_STREQ(a.comments, b.comments);
    EXPECT_EQ(a.songTempo, b.songTempo);
    EXPECT_EQ(a.rowsPerBeat, b.rowsPerBeat);
    EXPECT_EQ(a.globalVolume, b.globalVolume);
    EXPECT_EQ(a.transpose, b.transpose);
    EXPECT_EQ(a.songReverbFeedback, b.songReverbFeedback);
    EXPECT_EQ(a.roomSize, b.roomSize);
    for (int c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(a.channels[c].initialPan, b.channels[c].initialPan) << c;
        EXPECT_EQ(a.channels[c].initialVolume, b.channels[c].initialVolume) << c;
        EXPECT_EQ(a.channels[c].initialReverb, b.channels[c].initialReverb) << c;
    }
    ASSERT_EQ(a.patternCount, b.patternCount);
    for (uint32_t p = 0; p < a.patternCount; ++p) {
        ASSERT_EQ(a.patternRows[p], b.patternRows[p]) << p;
        EXPECT_EQ(std::memcmp(a.patternData[p].data(), b.patternData[p].data(),
                              a.patternRows[p] * kChannelCount * sizeof(PatternCell)),
                  0)
            << "pattern " << p;
    }
    ASSERT_EQ(a.instrumentCount, b.instrumentCount);
    EXPECT_EQ(std::memcmp(a.instruments.data(), b.instruments.data(),
                          a.instrumentCount * sizeof(Instrument)),
              0);
}

// Every kind of cell, strings at their limits, every channel setting, three instruments of
// arbitrary bytes and a 256-row pattern between shorter ones.
TEST(SongFile, RoundTripsEverythingTheEngineHolds)
{
    auto song = newEngine();
    FmEngine& e = *song;
    std::memset(e.title, 'T', 63);
    std::memset(e.author, 'a', 63);
    for (int i = 0; i < 255; ++i)
        e.comments[i] = static_cast<char>(i % 2 ? '\n' : 'c');
    e.songTempo = 255;
    e.rowsPerBeat = 32;
    e.globalVolume = 99;
    e.transpose = -48;
    e.songReverbFeedback = 0.5f;
    e.roomSize = 1.0f;
    for (int c = 0; c < kChannelCount; ++c) {
        e.channels[c].initialPan = static_cast<uint8_t>(c * 11);
        e.channels[c].initialVolume = static_cast<uint8_t>(99 - c);
        e.channels[c].initialReverb = static_cast<uint8_t>(c * 4);
    }
    ASSERT_TRUE(setPatternCount(e, 3));
    ASSERT_TRUE(resizePattern(e, 0, 7, false));
    ASSERT_TRUE(resizePattern(e, 1, 256, false));
    std::mt19937 random(42);
    for (uint32_t row = 0; row < 256; ++row) {
        for (uint32_t c = 0; c < kChannelCount; ++c) {
            const uint32_t i = row * kChannelCount + c;
            const uint8_t note = i % 3 == 0 ? kNoteOff : i % 3 == 1 ? uint8_t(i % 128) : kEmpty;
            const uint8_t effect = i % 26 == 25 ? kEmpty : uint8_t('A' + i % 25);
            cellAt(e, 1, row, c) = {note, uint8_t(i % 5 ? i % 255 : kEmpty),
                                    uint8_t(i % 7 ? i % 100 : kEmpty), effect, uint8_t(random())};
        }
    }
    cellAt(e, 2, 0, 5) = {127, 254, 99, 'Y', 255};
    ASSERT_TRUE(setInstrumentCount(e, 3));
    for (int n = 1; n < 3; ++n) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(&e.instruments[n]);
        for (size_t b = 6; b < sizeof(Instrument); ++b)
            bytes[b] = static_cast<uint8_t>(random());
    }

    TempFolder dir;
    const std::string path = dir.file("song.qrvs");
    ASSERT_EQ(saveSong(e, path), 1);
    auto loaded = newEngine();
    ASSERT_EQ(loadSong(*loaded, path), kLoadOk);
    expectSameSong(e, *loaded);
    EXPECT_EQ(saved(*loaded), test::readFile(path)); // and it saves back to the same bytes

    // The fixed part of the layout, as other programs reading the file expect it.
    const std::vector<uint8_t> file = test::readFile(path);
    EXPECT_EQ(std::string(file.begin(), file.begin() + 4), "QRVS");
    EXPECT_EQ(file[4], 0);
    EXPECT_EQ(file[5], 1);
    EXPECT_EQ(file[6], 63);
    EXPECT_EQ(file[7 + 63], 63);
    EXPECT_EQ(file[8 + 126], 255);
}

TEST(SongFile, StoresTheReverbInStepsOf160th)
{
    auto song = smallSong();
    song->songReverbFeedback = 0.875f;
    song->roomSize = 0.55f;
    const std::vector<uint8_t> bytes = saved(*song);
    EXPECT_EQ(bytes[13], 140);
    EXPECT_EQ(bytes[14], 88);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(loaded->songReverbFeedback, 0.875f);
    EXPECT_EQ(loaded->roomSize, 0.55f);
}

// A 256-row pattern does not fit the count byte: it is stored as 0 with a block of 256 rows. An
// older file's 0 with a one-row block still loads as one row.
TEST(SongFile, RowCountZeroMeans256RowsOnlyWithA256RowBlock)
{
    auto song = smallSong();
    ASSERT_TRUE(resizePattern(*song, 0, 256, false));
    cellAt(*song, 0, 255, 23) = {1, 2, 3, 'B', 5};
    std::vector<uint8_t> bytes = saved(*song);
    EXPECT_EQ(bytes[kPatternCountAtEmptyStrings + 1], 0);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    ASSERT_EQ(loaded->patternRows[0], 256u);
    EXPECT_EQ(cellAt(*loaded, 0, 255, 23).effect, 'B');

    ASSERT_TRUE(resizePattern(*song, 0, 1, false));
    bytes = saved(*song);
    ASSERT_EQ(bytes[kPatternCountAtEmptyStrings + 1], 1);
    bytes[kPatternCountAtEmptyStrings + 1] = 0;
    fixChecksum(bytes);
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(loaded->patternRows[0], 1u);
    EXPECT_EQ(cellAt(*loaded, 0, 0, 0).note, 60);
}

TEST(SongFile, EmptyArraysLoadAsOneDefaultInstrumentAndOneOneRowPattern)
{
    auto song = smallSong();
    ASSERT_TRUE(setInstrumentCount(*song, 0));
    ASSERT_TRUE(setPatternCount(*song, 0));
    std::vector<uint8_t> bytes = saved(*song);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    ASSERT_EQ(loaded->instrumentCount, 1);
    EXPECT_STREQ(loaded->instruments[0].name, "Default");
    EXPECT_EQ(loaded->instruments[0].operators[0].volume, 99);
    ASSERT_EQ(loaded->patternCount, 1u);
    EXPECT_EQ(loaded->patternRows[0], 1u);
    EXPECT_EQ(cellAt(*loaded, 0, 0, 0).note, kEmpty);

    // Older writers put an empty block (raw length 0) after the count 0: it is stepped over.
    bytes.insert(bytes.end() - 4, {0x00, 0x00, 0x01, 0x00, 0x00});
    fixChecksum(bytes);
    EXPECT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(loaded->instrumentCount, 1);
}

TEST(SongFile, KeepsAtMostTheCapacityOfEachStringAndSkipsTheRest)
{
    auto song = smallSong();
    std::strcpy(song->author, "Author");
    std::vector<uint8_t> bytes = saved(*song);
    // Replace the empty title with 70 characters.
    std::vector<uint8_t> title(70, 'x');
    title[63] = 'y';
    bytes[6] = 70;
    bytes.insert(bytes.begin() + 7, title.begin(), title.end());
    fixChecksum(bytes);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(std::string(loaded->title), std::string(63, 'x'));
    EXPECT_STREQ(loaded->author, "Author");
}

TEST(SongFile, ClampsSettingsOutsideTheirRange)
{
    auto song = smallSong();
    std::vector<uint8_t> bytes = saved(*song);
    const uint8_t settings[] = {0, 200, 250, 0xF4, 0, 0}; // tempo, rows/beat, volume, transpose
    std::copy(std::begin(settings), std::end(settings), bytes.begin() + 9);
    bytes[15 + 1] = 100; // channel 0 volume
    bytes[15 + 2] = 255; // channel 0 reverb
    fixChecksum(bytes);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(loaded->songTempo, 1);
    EXPECT_EQ(loaded->rowsPerBeat, 32);
    EXPECT_EQ(loaded->globalVolume, 99);
    EXPECT_EQ(loaded->transpose, -12);
    EXPECT_EQ(loaded->channels[0].initialVolume, 99);
    EXPECT_EQ(loaded->channels[0].initialReverb, 99);
}

// Codes that leave the engine as it was: the song in memory must survive a refused file.
TEST(SongFile, RefusedFilesLeaveTheEngineUnchanged)
{
    auto engine = smallSong();
    std::strcpy(engine->title, "Keep me");
    std::vector<uint8_t> newer = saved(*engine);
    std::memcpy(newer.data(), "ABCD", 4); // the magic does not matter
    newer[5] = 2;
    auto other = newEngine();
    EXPECT_EQ(loadSongFromBytes(*other, newer), kLoadNewerVersion);
    EXPECT_EQ(loadSongFromBytes(*engine, newer), kLoadNewerVersion);
    EXPECT_EQ(loadSongFromBytes(*engine, std::vector<uint8_t>(77, 0)), kLoadTooShort);
    TempFolder dir;
    EXPECT_EQ(loadSong(*engine, dir.file("missing.qrvs")), kLoadUnreadable);
    EXPECT_STREQ(engine->title, "Keep me");
    EXPECT_EQ(engine->patternRows[0], 4u);

    // 78 bytes are enough to be looked at, and then they are damaged.
    std::vector<uint8_t> short78(78, 0);
    short78[5] = 1;
    EXPECT_EQ(loadSongFromBytes(*engine, short78), kLoadDamaged);
    EXPECT_EQ(engine->patternCount, 1u);
    EXPECT_EQ(engine->instrumentCount, 1);
}

// A damaged file's instruments are clamped into range; an intact file's are taken as they are.
TEST(SongFile, ValidatesInstrumentsOnlyOfDamagedFiles)
{
    auto song = smallSong();
    song->instruments[0].volume = 120;
    song->instruments[0].operators[2].modulatorA = 2; // modulates itself
    std::vector<uint8_t> bytes = saved(*song);
    auto loaded = newEngine();
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_EQ(loaded->instruments[0].volume, 120);
    bytes.back() ^= 1;
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadDamaged);
    EXPECT_EQ(loaded->instruments[0].volume, 99);
    EXPECT_EQ(loaded->instruments[0].operators[2].modulatorA, -1);
    EXPECT_EQ(cellAt(*loaded, 0, 0, 0).note, 60); // what could be read is there
}

// Every truncation and every changed byte of a saved song gives its code, never a crash (the
// sanitizer builds run this too).
TEST(SongFile, EveryTruncationAndEveryChangedByteIsReported)
{
    auto song = smallSong();
    std::strcpy(song->title, "Sweep");
    const std::vector<uint8_t> bytes = saved(*song);
    auto loaded = newEngine();
    for (size_t length = 0; length < bytes.size(); ++length) {
        const std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + length);
        const int expected = length < kMinSongFileBytes ? kLoadTooShort : kLoadDamaged;
        ASSERT_EQ(loadSongFromBytes(*loaded, cut), expected) << "length " << length;
        if (expected == kLoadDamaged) {
            ASSERT_GE(loaded->patternCount, 1u);
            ASSERT_GE(loaded->instrumentCount, 1);
        }
    }
    for (size_t at = 0; at < bytes.size(); ++at) {
        for (uint8_t change : {uint8_t(0x01), uint8_t(0x80), uint8_t(0xFF)}) {
            std::vector<uint8_t> changed = bytes;
            changed[at] ^= change;
            const int expected = at == 5 && changed[5] > 1 ? kLoadNewerVersion : kLoadDamaged;
            ASSERT_EQ(loadSongFromBytes(*loaded, changed), expected) << "byte " << at;
        }
    }
    ASSERT_EQ(loadSongFromBytes(*loaded, bytes), kLoadOk);
    EXPECT_STREQ(loaded->title, "Sweep");
}

TEST(SongFile, SaveRefusesSongsTheFormatCannotHoldAndKeepsTheOldFile)
{
    TempFolder dir;
    const std::string path = dir.file("song.qrvs");
    auto song = smallSong();
    ASSERT_EQ(saveSong(*song, path), 1);
    const std::vector<uint8_t> before = test::readFile(path);

    song->patternRows[0] = 300; // what no pattern operation produces
    EXPECT_EQ(saveSong(*song, path), 0);
    EXPECT_EQ(test::readFile(path), before);
    EXPECT_EQ(dir.entries().size(), 1u);
    song->patternRows[0] = 4;
    EXPECT_EQ(saveSong(*song, dir.file("missing/song.qrvs")), 0);
}

// Loading swaps the song in under the lock and saving copies it under the lock, so a song can be
// opened and saved while the audio thread plays (the TSan build checks that nothing races).
TEST(SongFile, LoadsAndSavesWhileTheAudioThreadPlays)
{
    auto song = smallSong();
    const std::vector<uint8_t> bytes = saved(*song);
    auto engine = smallSong();
    {
        EngineLock hold(engine->lock);
        startPlayback(*engine);
    }
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(2 * 256);
        while (!done.load()) {
            EngineLock hold(engine->lock);
            render(*engine, out.data(), out.size() / 2);
        }
    });
    for (int i = 0; i < 50; ++i) {
        ASSERT_EQ(loadSongFromBytes(*engine, bytes), kLoadOk);
        {
            EngineLock hold(engine->lock);
            startPlayback(*engine);
        }
        std::vector<uint8_t> again;
        ASSERT_EQ(saveSongToBytes(*engine, again), 1);
        ASSERT_EQ(again, bytes);
    }
    done = true;
    audio.join();
}

} // namespace
} // namespace quorvel
