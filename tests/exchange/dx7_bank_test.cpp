/*
 * Checks the DX7 dump reader against the writers, then the converter that turns voices into engine
 * instruments. Made-up voices go out through the writers, in some tests have bytes damaged, and
 * come back through readDx7Sysex; one test reads a stored bank instead. The conversion tests skip
 * the byte formats, fill a Dx7Voice by hand and inspect the Instrument that convertDx7Voice
 * returns. Operator numbering matters when editing: Dx7Voice keeps operator n at index n - 1,
 * while a dump stores operator 6 first. The tests share no state, so they can run in any order.
 */
#include "engine/fm_engine.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "exchange/dx7_bank.h"
#include "exchange/dx7_voice.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace quorvel {
namespace {

// Falls back to the working directory when the variable is unset. A file that can't be opened
// gives an empty vector rather than an error, so the caller has to check the size before using the
// bytes.
std::vector<uint8_t> bankA()
{
    const char* source = std::getenv("QUORVEL_SOURCE_DIR");
    std::ifstream in(std::string(source ? source : ".") + "/tests/exchange/data/bank-a.syx",
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A voice whose every field differs from its neighbours', so a field read from the wrong byte
// or bit shows.
Dx7Voice distinctVoice(int seed)
{
    Dx7Voice v;
    for (int k = 0; k < 6; ++k) {
        Dx7Operator& op = v.operators[size_t(k)];
        // Stepping by 7 moves each operator's run of values away from the next one's: with seed 1,
        // operator 1 has rates 2 to 5 and operator 2 has 9 to 12. Operators stored in the wrong
        // order therefore fail the comparison.
        const int b = seed + k * 7;
        // The modulo in each field keeps it inside the DX7's range (0 to 99 here, 0 to 14 for
        // detune, 0 to 31 for coarse). A value beyond it would be clamped on reading, and the
        // round trip would no longer match.
        op.rates = {uint8_t((b + 1) % 100), uint8_t((b + 2) % 100), uint8_t((b + 3) % 100),
                    uint8_t((b + 4) % 100)};
        op.levels = {uint8_t((b + 5) % 100), uint8_t((b + 6) % 100), uint8_t((b + 7) % 100),
                     uint8_t((b + 8) % 100)};
        op.breakPoint = uint8_t((b + 9) % 100);
        op.leftDepth = uint8_t((b + 10) % 100);
        op.rightDepth = uint8_t((b + 11) % 100);
        op.leftCurve = uint8_t(b % 4);
        op.rightCurve = uint8_t((b + 1) % 4);
        op.rateScaling = uint8_t(b % 8);
        op.ampModSensitivity = uint8_t((b + 2) % 4);
        op.velocitySensitivity = uint8_t((b + 3) % 8);
        op.outputLevel = uint8_t((b + 12) % 100);
        op.fixedFrequency = uint8_t(b % 2);
        op.coarse = uint8_t((b + 13) % 32);
        op.fine = uint8_t((b + 14) % 100);
        op.detune = uint8_t((b + 5) % 15);
    }
    v.pitchRates = {11, 22, 33, 44};
    v.pitchLevels = {55, 66, 77, 88};
    // Algorithms count from 0 here, so 0 to 31 stand for the DX7's 1 to 32.
    v.algorithm = uint8_t(seed % 32);
    v.feedback = uint8_t(seed % 8);
    v.oscillatorSync = uint8_t(seed % 2);
    v.lfoSpeed = 12;
    v.lfoDelay = 34;
    v.lfoPitchDepth = 56;
    v.lfoAmpDepth = 78;
    v.lfoSync = uint8_t((seed + 1) % 2);
    v.lfoWave = uint8_t(seed % 6);
    v.pitchModSensitivity = uint8_t((seed + 3) % 8);
    v.transpose = uint8_t(seed % 49);
    // For seeds up to four digits this makes ten characters, the full length of a DX7 name, so no
    // padding blanks enter the comparison.
    std::snprintf(v.name, sizeof v.name, "VOICE %04d", seed);
    return v;
}

// Compares field by field with EXPECT, so one run reports each field that differs; the trace adds
// the DX7 operator number, which is the index plus one.
void expectSame(const Dx7Voice& a, const Dx7Voice& b)
{
    for (size_t k = 0; k < 6; ++k) {
        const Dx7Operator &x = a.operators[k], &y = b.operators[k];
        SCOPED_TRACE("operator " + std::to_string(k + 1));
        EXPECT_EQ(x.rates, y.rates);
        EXPECT_EQ(x.levels, y.levels);
        EXPECT_EQ(x.breakPoint, y.breakPoint);
        EXPECT_EQ(x.leftDepth, y.leftDepth);
        EXPECT_EQ(x.rightDepth, y.rightDepth);
        EXPECT_EQ(x.leftCurve, y.leftCurve);
        EXPECT_EQ(x.rightCurve, y.rightCurve);
        EXPECT_EQ(x.rateScaling, y.rateScaling);
        EXPECT_EQ(x.ampModSensitivity, y.ampModSensitivity);
        EXPECT_EQ(x.velocitySensitivity, y.velocitySensitivity);
        EXPECT_EQ(x.outputLevel, y.outputLevel);
        EXPECT_EQ(x.fixedFrequency, y.fixedFrequency);
        EXPECT_EQ(x.coarse, y.coarse);
        EXPECT_EQ(x.fine, y.fine);
        EXPECT_EQ(x.detune, y.detune);
    }
    EXPECT_EQ(a.pitchRates, b.pitchRates);
    EXPECT_EQ(a.pitchLevels, b.pitchLevels);
    EXPECT_EQ(a.algorithm, b.algorithm);
    EXPECT_EQ(a.feedback, b.feedback);
    EXPECT_EQ(a.oscillatorSync, b.oscillatorSync);
    EXPECT_EQ(a.lfoSpeed, b.lfoSpeed);
    EXPECT_EQ(a.lfoDelay, b.lfoDelay);
    EXPECT_EQ(a.lfoPitchDepth, b.lfoPitchDepth);
    EXPECT_EQ(a.lfoAmpDepth, b.lfoAmpDepth);
    EXPECT_EQ(a.lfoSync, b.lfoSync);
    EXPECT_EQ(a.lfoWave, b.lfoWave);
    EXPECT_EQ(a.pitchModSensitivity, b.pitchModSensitivity);
    EXPECT_EQ(a.transpose, b.transpose);
    EXPECT_STREQ(a.name, b.name);
}

TEST(Dx7Reader, BothFormatsKeepEveryParameter)
{
    std::vector<Dx7Voice> voices;
    // Seeds run 1, 4, 7 up to 94. As 3 and 32 share no factor, seed % 32 takes each of the 32
    // algorithms exactly once across the bank.
    for (int i = 0; i < kDx7BankVoices; ++i)
        voices.push_back(distinctVoice(i * 3 + 1));
    // The 5 is the channel stored in the header, checked below to show that it is read back and
    // not assumed to be 0.
    const std::vector<uint8_t> bank = writeDx7Bank(voices, 5);
    // 4104 bytes: a 6-byte header, 32 packed voices of 128 bytes, the checksum and the closing F7.
    ASSERT_EQ(bank.size(), kDx7BankFileSize);
    const Dx7ReadResult read = readDx7Sysex(bank.data(), bank.size());
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_EQ(read.file.format, Dx7Format::Bank);
    EXPECT_EQ(read.file.channel, 5);
    EXPECT_TRUE(read.file.checksumOk);
    // Nothing may be clamped here, since distinctVoice stays in range; a count above 0 would mean
    // that a field was read from the wrong bits.
    EXPECT_EQ(read.file.clampedValues, 0);
    ASSERT_EQ(read.file.voices.size(), 32u);
    for (size_t v = 0; v < voices.size(); ++v)
        expectSame(read.file.voices[v], voices[v]);

    // The single-voice format gives each parameter its own byte instead of packing several
    // together, so it needs its own round trip. Its 163 bytes are 6 of header, 155 of data, the
    // checksum and F7.
    const std::vector<uint8_t> single = writeDx7SingleVoice(voices[7]);
    ASSERT_EQ(single.size(), kDx7VoiceFileSize);
    const Dx7ReadResult one = readDx7Sysex(single.data(), single.size());
    ASSERT_TRUE(one.ok) << one.reason;
    EXPECT_EQ(one.file.format, Dx7Format::SingleVoice);
    ASSERT_EQ(one.file.voices.size(), 1u);
    expectSame(one.file.voices[0], voices[7]);
}

TEST(Dx7Reader, ReadsTheProjectBank)
{
    const std::vector<uint8_t> bytes = bankA();
    // Stops here if the bank was not found, because the empty vector has no dump to read.
    ASSERT_EQ(bytes.size(), kDx7BankFileSize);
    EXPECT_TRUE(looksLikeDx7Sysex(bytes.data(), bytes.size()));
    const Dx7ReadResult read = readDx7Sysex(bytes.data(), bytes.size());
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_TRUE(read.file.checksumOk);
    for (int v = 0; v < kDx7BankVoices; ++v) {
        const Dx7Voice& voice = read.file.voices[size_t(v)];
        char name[16];
        std::snprintf(name, sizeof name, "SYN A %02d", v + 1);
        EXPECT_EQ(dx7VoiceName(voice), name);
        EXPECT_EQ(voice.algorithm, v); // voice i uses algorithm i + 1
        EXPECT_EQ(voice.transpose, 24);
        EXPECT_EQ(voice.lfoAmpDepth, 0);
    }
    // Carriers have L1 99: operator 1 is a carrier of every algorithm.
    for (const Dx7Voice& voice : read.file.voices)
        EXPECT_EQ(voice.operators[0].levels[0], 99);
}

TEST(Dx7Reader, RefusesWhatIsNoDx7VoiceDump)
{
    // One voice still gives a full 4104-byte bank, which the offsets and the cut-short message
    // below depend on.
    const std::vector<uint8_t> bank = writeDx7Bank({distinctVoice(1)});
    const std::vector<uint8_t> single = writeDx7SingleVoice(distinctVoice(2));
    // Takes the bytes by value, so each case damages its own copy and the bank stays intact for
    // the next one.
    auto with = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
        bytes[at] = value;
        return bytes;
    };
    // Each case breaks one thing in the header, length or ending. Bytes 1 to 4 hold the maker, the
    // status with the channel, the format and the high part of the byte count. The expected reason
    // is only a fragment of the message, and bytes are counted from 1 there: index 4103 is
    // reported as byte 4104.
    const struct {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* reason;
    } cases[] = {
        {"empty", {}, "empty"},
        {"no system exclusive", {'Q', 'R', 'V', 'S', 1, 2}, "not a system-exclusive file"},
        {"another maker", with(bank, 1, 0x41), "another maker (ID 41)"},
        {"a parameter change", with(bank, 2, 0x10), "not a dump (status 10)"},
        {"another Yamaha dump", with(bank, 3, 0x03), "another kind (format 03)"},
        {"a wrong byte count", with(bank, 4, 0x10), "another kind"},
        {"header only", {0xF0, 0x43, 0x00}, "ends inside the message header"},
        {"bank cut short", {bank.begin(), bank.end() - 1}, "cut short (4103 of 4104 bytes)"},
        {"voice cut short", {single.begin(), single.begin() + 100}, "cut short (100 of 163"},
        {"no end", with(bank, 4103, 0x00), "no F7 at byte 4104"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Dx7ReadResult read = readDx7Sysex(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(read.ok);
        EXPECT_NE(read.reason.find(c.reason), std::string::npos) << read.reason;
        // A refused file must leave no voices behind, not even those that were complete before the
        // cut.
        EXPECT_TRUE(read.file.voices.empty());
    }
}

TEST(Dx7Reader, WrongChecksumLoadsAndOutOfRangeValuesAreClamped)
{
    std::vector<uint8_t> bank = writeDx7Bank({distinctVoice(1)});
    // The checksum follows the 6 header bytes and 4096 voice bytes, hence index 4102. The two
    // edits below change the data sum by 83 + 35 = 118, which does not cancel the flipped bit
    // modulo 128, so the checksum stays wrong.
    bank[4102] ^= 0x01;  // checksum
    bank[6] = 120;       // voice 1, OP6 R1: at most 99
    // Packed byte 12 of an operator holds detune above three bits of rate scaling: 0x7F is 15 * 8
    // + 7.
    bank[6 + 12] = 0x7F; // OP6 detune 15 (at most 14) and rate scaling 7
    const Dx7ReadResult read = readDx7Sysex(bank.data(), bank.size());
    ASSERT_TRUE(read.ok) << read.reason;
    EXPECT_FALSE(read.file.checksumOk);
    // Two, not three: 120 becomes 99 and detune 15 becomes 14, while rate scaling 7 is already in
    // range.
    EXPECT_EQ(read.file.clampedValues, 2);
    EXPECT_EQ(read.file.voices[0].operators[5].rates[0], 99);
    EXPECT_EQ(read.file.voices[0].operators[5].detune, 14);
    EXPECT_EQ(read.file.voices[0].operators[5].rateScaling, 7);
    const std::vector<std::string> warnings = dx7Warnings(read.file, "songs/x.syx");
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0],
              "'songs/x.syx': the checksum is wrong; the voices are loaded as they are");
    EXPECT_EQ(warnings[1], "'songs/x.syx': 2 values were out of range and clamped");

    // A data byte with its top bit set in the single-voice format: clamped, not wrapped.
    std::vector<uint8_t> single = writeDx7SingleVoice(distinctVoice(3));
    // The data starts with six operators of 21 bytes and 8 pitch envelope bytes, so the algorithm
    // is at 126 + 8 = 134. Keeping just the low five bits of 0xC5 would give 5, a valid but
    // unrelated algorithm; clamping gives 31.
    single[6 + 134] = 0xC5; // algorithm
    const Dx7ReadResult one = readDx7Sysex(single.data(), single.size());
    ASSERT_TRUE(one.ok);
    EXPECT_EQ(one.file.voices[0].algorithm, 31);
    EXPECT_GE(one.file.clampedValues, 1);
}

TEST(Dx7Reader, FileNamesAreSafeAndDistinct)
{
    std::vector<Dx7Voice> voices(5);
    std::strcpy(voices[0].name, "E.PIANO 1 ");
    std::strcpy(voices[1].name, "e.piano 1");
    std::strcpy(voices[2].name, "../../etc/");
    std::strcpy(voices[3].name, "          ");
    std::strcpy(voices[4].name, "E.PIANO 1");
    // Dots and slashes become underscores and trailing blanks go. Names differing only in case
    // count as equal, so the second gets a 2 and the fifth a 3. A blank name falls back to its
    // position counted from 1, here voice 4.
    const std::vector<std::string> names = dx7FileNames(voices);
    EXPECT_EQ(names, (std::vector<std::string>{"E_PIANO 1", "e_piano 1 2", "______etc_", "voice 4",
                                               "E_PIANO 1 3"}));
}

// Which operators each converted algorithm mixes and how each one is modulated, as the engine
// sees it: validateInstrument changes nothing (no self-modulation, no loops), operator 1 takes
// the feedback, and every modulator read directly is computed before what it modulates.
TEST(Dx7Conversion, EveryAlgorithmRoutesAsTheDx7Does)
{
    // Carriers of each algorithm (DX7 operator numbers), from the algorithm charts.
    const char* carriers[32] = {"13",    "13",  "14",  "14",  "135",  "135",  "13",    "13",
                                "13",    "14",  "14",  "13",  "13",   "13",   "13",    "1",
                                "1",     "1",   "145", "124", "1245", "1345", "1245",  "12345",
                                "12345", "124", "124", "136", "1235", "1236", "12345", "123456"};
    for (int a = 0; a < 32; ++a) {
        SCOPED_TRACE("algorithm " + std::to_string(a + 1));
        Dx7Voice voice;
        voice.algorithm = uint8_t(a);
        voice.feedback = 7;
        for (Dx7Operator& op : voice.operators)
            op.outputLevel = 99, op.levels = {99, 99, 99, 0}, op.rates = {99, 99, 99, 99};
        Instrument instrument = convertDx7Voice(voice);
        const Instrument before = instrument;
        validateInstrument(instrument);
        // Compares the whole struct, so a correction to any field by the validator fails the test.
        EXPECT_EQ(std::memcmp(&before, &instrument, sizeof before), 0);
        int mixed = 0;
        for (int k = 0; k < 6; ++k) {
            const InstrumentOperator& op = instrument.operators[k];
            mixed += op.mixSource >= 0;
            // A negative mixSource means the operator is not heard directly; a carrier has to name
            // itself.
            if (op.mixSource >= 0) {
                EXPECT_EQ(op.mixSource, k);
            }
            // For k = 0 this demands a negative value: the first operator computed has no earlier
            // one to read.
            EXPECT_LT(op.modulatorA, k);
            // Values from 6 up are no operator index, so the ordering rule does not apply to them.
            if (op.modulatorB >= 0 && op.modulatorB < 6) {
                EXPECT_LT(op.modulatorB, k);
            }
        }
        // Only the length of the chart entry is compared: "135" asks for three carriers, whichever
        // they are.
        EXPECT_EQ(mixed, int(std::strlen(carriers[a])));
        EXPECT_GT(instrument.feedback, 0);
        // In algorithms 4 and 6 the DX7's feedback path runs through more than one operator, so
        // the source must be another operator than the one fed.
        const bool loop = a == 3 || a == 5;
        EXPECT_EQ(instrument.feedbackSource != 0, loop);
        // Three modulators of one operator (algorithms 12, 13 and 16-18): two through the bus.
        const bool bus = a == 11 || a == 12 || (a >= 15 && a <= 17);
        // The note must be there for exactly seven algorithms, the two loops and the five that
        // need the bus, and empty for the rest.
        EXPECT_EQ(!dx7RoutingNote(a).empty(), loop || bus);
        EXPECT_EQ(instrument.busSources[0] >= 0 && instrument.busSources[1] >= 0, bus);
    }
}

TEST(Dx7Conversion, FrequenciesLevelsAndTimes)
{
    std::unique_ptr<FmEngine> engine = createEngine();
    ASSERT_TRUE(engine && setSampleRate(*engine, 48000));
    Dx7Voice voice;
    voice.algorithm = 31; // six carriers: every operator is what it is alone
    Dx7Operator* op = voice.operators.data();
    for (int k = 0; k < 6; ++k)
        op[k].outputLevel = 99, op[k].levels = {99, 99, 99, 0}, op[k].rates = {99, 99, 99, 50};
    op[0].coarse = 0;                                           // ratio 0.5
    // Fine adds hundredths of the coarse ratio: 3 * 1.50 = 4.5.
    op[1].coarse = 3, op[1].fine = 50;                          // 4.5
    // In fixed mode coarse is a power of ten, so 2 with fine 0 gives 10 * 10 = 100 Hz.
    op[2].fixedFrequency = 1, op[2].coarse = 2, op[2].fine = 0; // 100 Hz
    op[3].coarse = 1, op[3].outputLevel = 91; // 8 steps of 0.75 dB below operator 5
    op[4].coarse = 1;
    op[5].coarse = 1, op[5].rates[3] = 30; // a slower release than operator 5's
    op[4].rightDepth = 99, op[4].rightCurve = 0, op[4].breakPoint = 39; // -LIN, the deepest
    const Instrument in = convertDx7Voice(voice);
    // Algorithm 32 feeds operator 6 back: it is the engine's operator 1, then 5, 4 .. 1.
    const InstrumentOperator& op1 = in.operators[5];
    const InstrumentOperator& op2 = in.operators[4];
    const InstrumentOperator& op3 = in.operators[3];
    const InstrumentOperator& op4 = in.operators[2];
    const InstrumentOperator& op5 = in.operators[1];
    const InstrumentOperator& op6 = in.operators[0];
    // The ratio is split over three fields in steps of 1, 1/24 and 1/2400; for example 4 + 12 / 24
    // gives 4.5.
    auto ratio = [](const InstrumentOperator& o) {
        return o.multiplier + o.quarterTones / 24.0 + o.fineTune / 2400.0;
    };
    EXPECT_NEAR(ratio(op1), 0.5, 0.001);
    EXPECT_NEAR(ratio(op2), 4.5, 0.001);
    EXPECT_EQ(op3.fixedFrequency, 1);
    // The multiplier counts squared in fixed mode: 47 with no quarter tones gives 2209 * 96000 /
    // 2097152, about 101.1 Hz, which is within the tolerance.
    const double hz = (op3.multiplier * op3.multiplier + op3.quarterTones * op3.multiplier / 24.0) *
                      2 * 48000 / double(1 << 21);
    EXPECT_NEAR(hz, 100, 1.5); // the engine's fixed frequencies step by about 1 %
    // 6 dB is about double the amplitude; the tolerance accepts ratios from roughly 1.78 to 2.24.
    EXPECT_NEAR(20 * std::log10(linearVolume[op5.volume] / linearVolume[op4.volume]), 6, 1);
    EXPECT_GT(op5.envRelease, op6.envRelease); // the engine's release byte: larger is faster
    // The deepest scaling quietens the keys above middle C, and three octaves up still sounds.
    EXPECT_LT(op5.keyboardLevelScale, 0);
    // Key 96 is 36 semitones above middle C (60). A scale of -26 leaves 1 - 0.936 = 0.064 and
    // passes, while -27 leaves 0.028 and fails.
    EXPECT_GT((84 + 12 - 60) * op5.keyboardLevelScale * 0.001 + 1, 0.05);
    EXPECT_EQ(op4.keyboardLevelScale, 0);
    EXPECT_EQ(std::string(in.name), "");
}

} // namespace
} // namespace quorvel
