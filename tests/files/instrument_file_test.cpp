/*
 * Checks saving one instrument to a file and loading it into a slot of the engine's array. The
 * tests start from twoInstruments, whose slot 0 differs from the untouched slot 1, so a load into
 * slot 1 shows. The parameterized cases damage a saved file in one place each and expect a
 * particular code with the array unchanged. The last test repeats loads while a second thread
 * plays and renders on the same engine.
 */
#include "../support/temp_folder.h"

#include "engine/render.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "files/file_io.h"
#include "files/instrument_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace quorvel {
namespace {

using test::TempFolder;

// Two instruments: slot 0 changed from the default in header, settings and an operator.
std::unique_ptr<FmEngine> twoInstruments()
{
    std::unique_ptr<FmEngine> engine = createEngine();
    // Throws instead of asserting, since a gtest ASSERT needs a function returning void; gtest
    // reports the exception as a failure of the calling test.
    if (!engine || !setInstrumentCount(*engine, 2))
        throw std::runtime_error("engine set-up failed");
    Instrument& bell = engine->instruments[0];
    std::strcpy(bell.name, "Bell");
    bell.feedback = 42;
    bell.temperament[11] = -30;
    bell.controlTarget = 0x61;
    bell.operators[5].waveform = 7;
    bell.operators[5].envRelease = -99;
    return engine;
}

std::vector<uint8_t> instrumentFile(FmEngine& engine, int index)
{
    std::vector<uint8_t> bytes;
    if (!saveInstrumentToBytes(engine, index, bytes))
        throw std::runtime_error("saveInstrumentToBytes failed");
    return bytes;
}

TEST(InstrumentFile, SavedSlotLoadsIntoAnotherSlotByteForByte)
{
    auto engine = twoInstruments();
    TempFolder dir;
    const std::string path = dir.file("bell.qrvi");
    ASSERT_EQ(saveInstrument(*engine, path, 0), 1);
    const std::optional<std::vector<uint8_t>> file = readWholeFile(path);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(std::string(file->begin(), file->begin() + 4), "QRVI");
    // Bytes 4 and 5 hold the version, the part that newer() raises to get a file refused.
    EXPECT_EQ((*file)[4], 0);
    EXPECT_EQ((*file)[5], 1);
    // Both lengths are little-endian: 240 raw bytes is F0 00. The packed length counts what
    // follows the 10 header bytes, so a 110-byte file would store 100.
    EXPECT_EQ((*file)[6] | ((*file)[7] << 8), 240);
    EXPECT_EQ(size_t((*file)[8] | ((*file)[9] << 8)), file->size() - 10);

    // A channel that played the slot hears the loaded file at its next note, with or without an
    // instrument number.
    playNote(*engine, 1, 60, 0, 99);
    // Slot 1 still has its default feedback of 0 here; without this check the 42 expected below
    // would not prove that the load reached the channel.
    ASSERT_EQ(engine->channels[0].feedback, volumeAt(0));
    ASSERT_EQ(loadInstrument(*engine, *file, 1), kLoadOk);
    EXPECT_EQ(std::memcmp(&engine->instruments[0], &engine->instruments[1], sizeof(Instrument)), 0);
    // 255 stands for no instrument number, so the channel stays on slot 1 and has to pick up the
    // new record from there.
    playNote(*engine, 255, 62, 0, 99);
    EXPECT_EQ(engine->channels[0].feedback, volumeAt(42));
    EXPECT_EQ(saveInstrument(*engine, path, 2), 0); // no such instrument
}

TEST(InstrumentFile, LoadsAnyMagicAndGrowsTheArrayToTheSlot)
{
    auto engine = twoInstruments();
    std::vector<uint8_t> file = instrumentFile(*engine, 0);
    std::memcpy(file.data(), "ABCD", 4);
    // Slot 2 equals the current count, so the array grows by one. The foreign magic is accepted
    // and kept in the record.
    ASSERT_EQ(loadInstrument(*engine, file, 2), kLoadOk); // appends
    EXPECT_EQ(engine->instrumentCount, 3);
    EXPECT_EQ(std::memcmp(engine->instruments[2].magic, "ABCD", 4), 0);
    EXPECT_STREQ(engine->instruments[2].name, "Bell");

    ASSERT_EQ(loadInstrument(*engine, file, 254), kLoadOk); // the last slot there is
    EXPECT_EQ(engine->instrumentCount, 255);
    // The jump from 3 to 255 instruments fills the slots between with defaults.
    EXPECT_STREQ(engine->instruments[100].name, "Default");
    EXPECT_STREQ(engine->instruments[254].name, "Bell");
}

// The cases below fill these fields by position, so their order matters. damage gets its own copy
// of a valid file and returns the one to load; name labels a failure.
struct RefusedCase {
    const char* name;
    int index;
    int expected;
    std::vector<uint8_t> (*damage)(std::vector<uint8_t>);
};

class InstrumentRefused : public ::testing::TestWithParam<RefusedCase> {};

// A refused load leaves the array and every record as they were.
TEST_P(InstrumentRefused, LeavesTheArrayUntouched)
{
    const RefusedCase& c = GetParam();
    auto engine = twoInstruments();
    const std::vector<uint8_t> file = c.damage(instrumentFile(*engine, 0));
    // Copied before the load, so that a record partly overwritten by a refused file shows up in
    // the comparison.
    const std::vector<Instrument> before(engine->instruments.begin(),
                                         engine->instruments.begin() + 2);
    EXPECT_EQ(loadInstrument(*engine, file, c.index), c.expected) << c.name;
    // Matters most for the cases aimed at slot 2: growing the array before the file is checked
    // would leave a third instrument behind.
    EXPECT_EQ(engine->instrumentCount, 2) << c.name;
    EXPECT_EQ(std::memcmp(before.data(), engine->instruments.data(), 2 * sizeof(Instrument)), 0)
        << c.name;
}

std::vector<uint8_t> unchanged(std::vector<uint8_t> f)
{
    return f;
}
std::vector<uint8_t> newer(std::vector<uint8_t> f)
{
    f[5] = 2;
    return f;
}
std::vector<uint8_t> cutInsideBlock(std::vector<uint8_t> f)
{
    // The length fields stay as they were and now promise three bytes more than the file has.
    f.resize(f.size() - 3);
    return f;
}
std::vector<uint8_t> cutInsideHeader(std::vector<uint8_t> f)
{
    // Leaves the magic and byte 4, so even the version is incomplete.
    f.resize(5);
    return f;
}
std::vector<uint8_t> rawLength241(std::vector<uint8_t> f)
{
    // The high byte is 0, so the raw length becomes 241, one more than the 240 a saved record has.
    f[6] = 241;
    return f;
}
std::vector<uint8_t> packedLengthBeyondFile(std::vector<uint8_t> f)
{
    // As the high byte this makes the packed length at least 0x7F00, or 32512 bytes.
    f[9] = 0x7F;
    return f;
}

// The slot cases load an unchanged file, so only the index can be the reason for the refusal; 255
// is the first slot past the last valid one, 254.
INSTANTIATE_TEST_SUITE_P(
    Cases, InstrumentRefused,
    ::testing::Values(RefusedCase{"newer version", 1, kLoadNewerVersion, newer},
                      RefusedCase{"newer version into a new slot", 2, kLoadNewerVersion, newer},
                      RefusedCase{"file cut inside the block", 1, kLoadDamaged, cutInsideBlock},
                      RefusedCase{"file cut inside the header", 2, kLoadDamaged, cutInsideHeader},
                      RefusedCase{"raw length beyond the record", 1, kLoadDamaged, rawLength241},
                      RefusedCase{"packed length beyond the file", 1, kLoadDamaged,
                                  packedLengthBeyondFile},
                      RefusedCase{"slot 255", 255, kLoadNoSlot, unchanged},
                      RefusedCase{"negative slot", -1, kLoadNoSlot, unchanged}));

// Loading into a slot a sounding note uses, and growing the array, while the audio thread renders
// (the TSan build checks that the record is written under the lock).
TEST(InstrumentFile, LoadsWhileTheAudioThreadPlaysTheInstrument)
{
    auto engine = twoInstruments();
    const std::vector<uint8_t> file = instrumentFile(*engine, 0);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        std::vector<float> out(2 * 128);
        for (int n = 0; !done.load(); ++n) {
            // Held for one note and one block of 128 stereo frames, then released, so that the
            // loads can get in between.
            EngineLock hold(engine->lock);
            // Notes run from 48 to 71 while the channel moves on each time, so many channels come
            // to use slot 1 as it is being replaced.
            playNote(*engine, 1, uint8_t(48 + n % 24), n % kChannelCount, 99);
            render(*engine, out.data(), out.size() / 2);
        }
    });
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(loadInstrument(*engine, file, 1), kLoadOk);
        // Each pass appends one slot: the last, i = 99, fills slot 101 and brings the count to
        // 102.
        ASSERT_EQ(loadInstrument(*engine, file, 2 + i), kLoadOk);
    }
    // Has to come before the join, as the audio loop ends only when it sees the flag.
    done = true;
    audio.join();
    EXPECT_EQ(engine->instrumentCount, 102);
}

} // namespace
} // namespace quorvel
