/*
 * Converts DX7 voice dumps between their system-exclusive bytes and Dx7Voice records, for both the
 * packed bank and the single voice. Reading checks the header, length and end byte first, then
 * passes each voice through a FieldReader that clamps stray values and adds to one count in the
 * result. A wrong checksum or clamped value does not stop a load; dx7Warnings turns both into
 * messages. Writing lays out the same offsets in reverse and computes the checksum once the voice
 * data is in place. The two layouts order some fields differently, so a change to an offset must
 * be made in the matching reader and writer together.
 */
#include "exchange/dx7_bank.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvel {

namespace {

constexpr uint8_t kSysexStart = 0xF0;
constexpr uint8_t kSysexEnd = 0xF7;
constexpr uint8_t kYamaha = 0x43;
constexpr uint8_t kFormatSingleVoice = 0x00;
constexpr uint8_t kFormatBank = 0x09;
// F0, maker ID, status with channel, format, then two size bytes of 7 bits each. The size bytes 20
// 00 mean 0x20 * 128 = 4096, and 01 1B mean 128 + 27 = 155.
constexpr size_t kHeaderSize = 6;
// Six operators of 17 bytes take 0..101; the voice-wide fields start at 102 and the name at 118.
constexpr size_t kPackedVoiceSize = 128;
constexpr size_t kPackedOperatorSize = 17;
// Six operators of 21 bytes take 0..125; the voice-wide fields start at 126 and the name at 145.
constexpr size_t kUnpackedVoiceSize = 155;
constexpr size_t kUnpackedOperatorSize = 21;

std::string hexByte(uint8_t value)
{
    // Two hex digits and the terminator fit with room to spare.
    char text[8];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// Takes values out of one voice's bytes, clamping each into its range and counting the clamps.
class FieldReader {
  public:
    // The count is held by reference and is added to, not reset, so the voices of a bank sum into
    // one total.
    FieldReader(const uint8_t* bytes, size_t size, int& clamped)
        : m_bytes(bytes), m_size(size), m_clamped(clamped)
    {
    }

    // The byte at `offset` as a 7-bit data byte (a set top bit is out of range).
    uint8_t byte(size_t offset)
    {
        // An offset past the end reads as 0 and is not counted as a clamp.
        const uint8_t v = offset < m_size ? m_bytes[offset] : 0;
        return limit(v, 127);
    }

    uint8_t value(size_t offset, uint8_t max) { return limit(byte(offset), max); }

    uint8_t bits(size_t offset, int shift, int width, uint8_t max)
    {
        // The mask already bounds the field, so the limit matters where max is below what the
        // width can hold: detune (4 bits, at most 14) and the packed LFO wave (3 bits, at most 5).
        return limit(uint8_t((byte(offset) >> shift) & ((1 << width) - 1)), max);
    }

    uint8_t limit(uint8_t v, uint8_t max)
    {
        if (v <= max)
            return v;
        // The caller gets the nearest legal value, so one bad byte does not cost the whole voice.
        ++m_clamped;
        return max;
    }

  private:
    const uint8_t* m_bytes;
    size_t m_size;
    int& m_clamped;
};

// Fills the full name width, padding included; dx7VoiceName trims it later. The array needs one
// place more than kDx7NameLength for the terminator.
void readName(FieldReader& in, size_t offset, Dx7Voice& voice)
{
    for (int i = 0; i < kDx7NameLength; ++i) {
        // Outside printable ASCII (the DX7 shows a few symbols of its own there): a space.
        const uint8_t c = in.byte(offset + size_t(i));
        // 127 is excluded too, so a byte with its top bit set, which in.byte clamps to 127, also
        // becomes a space.
        voice.name[i] = (c >= 32 && c < 127) ? char(c) : ' ';
    }
    voice.name[kDx7NameLength] = 0;
}

// Reads the bank layout, where small fields share a byte. The caller must supply 128 readable
// bytes, since the size given to the reader is the constant and not a measured length.
Dx7Voice readPackedVoice(const uint8_t* bytes, int& clamped)
{
    FieldReader in(bytes, kPackedVoiceSize, clamped);
    Dx7Voice voice;
    for (int block = 0; block < 6; ++block) {
        const size_t b = size_t(block) * kPackedOperatorSize;
        // Block 0 fills operators[5] and block 5 fills operators[0], so the array runs from OP1 to
        // OP6. The writers use the same reversal.
        Dx7Operator& op = voice.operators[size_t(5 - block)]; // OP6 comes first
        for (size_t i = 0; i < 4; ++i) {
            op.rates[i] = in.value(b + i, 99);
            op.levels[i] = in.value(b + 4 + i, 99);
        }
        op.breakPoint = in.value(b + 8, 99);
        op.leftDepth = in.value(b + 9, 99);
        op.rightDepth = in.value(b + 10, 99);
        // Two curves share this byte: 0x0E gives left 14 & 3 = 2 and right 14 >> 2 = 3.
        op.leftCurve = in.bits(b + 11, 0, 2, 3);
        op.rightCurve = in.bits(b + 11, 2, 2, 3);
        // Rate scaling sits in the low three bits with detune above it: 0x3B (59) gives scaling 3
        // and detune 59 >> 3 = 7.
        op.rateScaling = in.bits(b + 12, 0, 3, 7);
        op.detune = in.bits(b + 12, 3, 4, 14);
        op.ampModSensitivity = in.bits(b + 13, 0, 2, 3);
        op.velocitySensitivity = in.bits(b + 13, 2, 3, 7);
        op.outputLevel = in.value(b + 14, 99);
        op.fixedFrequency = in.bits(b + 15, 0, 1, 1);
        op.coarse = in.bits(b + 15, 1, 5, 31);
        op.fine = in.value(b + 16, 99);
    }
    for (size_t i = 0; i < 4; ++i) {
        voice.pitchRates[i] = in.value(102 + i, 99);
        voice.pitchLevels[i] = in.value(106 + i, 99);
    }
    voice.algorithm = in.bits(110, 0, 5, 31);
    voice.feedback = in.bits(111, 0, 3, 7);
    voice.oscillatorSync = in.bits(111, 3, 1, 1);
    voice.lfoSpeed = in.value(112, 99);
    voice.lfoDelay = in.value(113, 99);
    voice.lfoPitchDepth = in.value(114, 99);
    voice.lfoAmpDepth = in.value(115, 99);
    // Three fields share byte 116: 0x39 (57) gives sync 1, wave (57 >> 1) & 7 = 4 and pitch
    // modulation sensitivity 57 >> 4 = 3.
    voice.lfoSync = in.bits(116, 0, 1, 1);
    voice.lfoWave = in.bits(116, 1, 3, 5);
    voice.pitchModSensitivity = in.bits(116, 4, 3, 7);
    voice.transpose = in.value(117, 48);
    readName(in, 118, voice);
    return voice;
}

// Reads the single-voice layout, one field per byte. Needs 155 readable bytes at the pointer.
Dx7Voice readUnpackedVoice(const uint8_t* bytes, int& clamped)
{
    FieldReader in(bytes, kUnpackedVoiceSize, clamped);
    Dx7Voice voice;
    for (int block = 0; block < 6; ++block) {
        const size_t b = size_t(block) * kUnpackedOperatorSize;
        Dx7Operator& op = voice.operators[size_t(5 - block)];
        for (size_t i = 0; i < 4; ++i) {
            op.rates[i] = in.value(b + i, 99);
            op.levels[i] = in.value(b + 4 + i, 99);
        }
        op.breakPoint = in.value(b + 8, 99);
        op.leftDepth = in.value(b + 9, 99);
        op.rightDepth = in.value(b + 10, 99);
        op.leftCurve = in.value(b + 11, 3);
        op.rightCurve = in.value(b + 12, 3);
        op.rateScaling = in.value(b + 13, 7);
        op.ampModSensitivity = in.value(b + 14, 3);
        op.velocitySensitivity = in.value(b + 15, 7);
        op.outputLevel = in.value(b + 16, 99);
        op.fixedFrequency = in.value(b + 17, 1);
        op.coarse = in.value(b + 18, 31);
        op.fine = in.value(b + 19, 99);
        // Detune comes last in an operator here, while the packed layout keeps it beside rate
        // scaling.
        op.detune = in.value(b + 20, 14);
    }
    for (size_t i = 0; i < 4; ++i) {
        voice.pitchRates[i] = in.value(126 + i, 99);
        voice.pitchLevels[i] = in.value(130 + i, 99);
    }
    voice.algorithm = in.value(134, 31);
    voice.feedback = in.value(135, 7);
    voice.oscillatorSync = in.value(136, 1);
    voice.lfoSpeed = in.value(137, 99);
    voice.lfoDelay = in.value(138, 99);
    voice.lfoPitchDepth = in.value(139, 99);
    voice.lfoAmpDepth = in.value(140, 99);
    voice.lfoSync = in.value(141, 1);
    voice.lfoWave = in.value(142, 5);
    voice.pitchModSensitivity = in.value(143, 7);
    voice.transpose = in.value(144, 48);
    readName(in, 145, voice);
    return voice;
}

// The 7-bit two's complement of the data's sum, as the DX7 computes it.
uint8_t checksumOf(const uint8_t* data, size_t size)
{
    unsigned sum = 0;
    for (size_t i = 0; i < size; ++i)
        sum += data[i];
    // The result brings the sum to a multiple of 128: a sum of 300 leaves 44, so the checksum is
    // 84 and 300 + 84 = 384 = 3 * 128. The outer mask turns 128 into 0 when the sum is already a
    // multiple.
    return uint8_t((128 - (sum & 0x7F)) & 0x7F);
}

// The inverse of readPackedVoice; it writes all 128 bytes at out. The shared bytes are masked
// field by field so that an oversized value cannot spill into its neighbour.
void packVoice(const Dx7Voice& voice, uint8_t* out)
{
    for (int block = 0; block < 6; ++block) {
        uint8_t* b = out + size_t(block) * kPackedOperatorSize;
        const Dx7Operator& op = voice.operators[size_t(5 - block)];
        for (size_t i = 0; i < 4; ++i) {
            b[i] = op.rates[i];
            b[4 + i] = op.levels[i];
        }
        b[8] = op.breakPoint;
        b[9] = op.leftDepth;
        b[10] = op.rightDepth;
        b[11] = uint8_t((op.rightCurve & 3) << 2 | (op.leftCurve & 3));
        b[12] = uint8_t((op.detune & 15) << 3 | (op.rateScaling & 7));
        b[13] = uint8_t((op.velocitySensitivity & 7) << 2 | (op.ampModSensitivity & 3));
        b[14] = op.outputLevel;
        b[15] = uint8_t((op.coarse & 31) << 1 | (op.fixedFrequency & 1));
        b[16] = op.fine;
    }
    for (size_t i = 0; i < 4; ++i) {
        out[102 + i] = voice.pitchRates[i];
        out[106 + i] = voice.pitchLevels[i];
    }
    out[110] = voice.algorithm & 31;
    out[111] = uint8_t((voice.oscillatorSync & 1) << 3 | (voice.feedback & 7));
    out[112] = voice.lfoSpeed;
    out[113] = voice.lfoDelay;
    out[114] = voice.lfoPitchDepth;
    out[115] = voice.lfoAmpDepth;
    out[116] = uint8_t((voice.pitchModSensitivity & 7) << 4 | (voice.lfoWave & 7) << 1 |
                       (voice.lfoSync & 1));
    out[117] = voice.transpose;
    // Null characters become spaces, as the dump has no terminator, and the mask keeps the rest
    // within 7-bit data.
    for (int i = 0; i < kDx7NameLength; ++i)
        out[118 + i] = voice.name[i] ? uint8_t(voice.name[i]) & 0x7F : ' ';
}

} // namespace

// A cheap test of the six header bytes. True does not promise a loadable file: length and end byte
// are checked in readDx7Sysex.
bool looksLikeDx7Sysex(const uint8_t* data, size_t size)
{
    if (size < kHeaderSize || data[0] != kSysexStart || data[1] != kYamaha || (data[2] & 0xF0) != 0)
        return false;
    return (data[3] == kFormatBank && data[4] == 0x20 && data[5] == 0x00) ||
           (data[3] == kFormatSingleVoice && data[4] == 0x01 && data[5] == 0x1B);
}

// Each check runs before the bytes it guards are read, and each refusal returns its own reason.
// The format is filled in before the length is checked, so a caller must go by ok and not by the
// other fields.
Dx7ReadResult readDx7Sysex(const uint8_t* data, size_t size)
{
    Dx7ReadResult result;
    if (size == 0) {
        result.reason = "the file is empty";
        return result;
    }
    if (data[0] != kSysexStart) {
        result.reason = "not a system-exclusive file (it does not begin with F0)";
        return result;
    }
    if (size < 2) {
        result.reason = "the file ends after its first byte";
        return result;
    }
    if (data[1] != kYamaha) {
        result.reason = "a system-exclusive message of another maker (ID " + hexByte(data[1]) +
                        "), not a DX7 voice dump";
        return result;
    }
    if (size < kHeaderSize) {
        result.reason = "the file ends inside the message header";
        return result;
    }
    // The high four bits must be zero for a dump; the low four carry the channel, taken further
    // down.
    if ((data[2] & 0xF0) != 0) {
        result.reason = "a Yamaha system-exclusive message that is not a dump (status " +
                        hexByte(data[2]) + ")";
        return result;
    }
    size_t dataSize = 0;
    if (data[3] == kFormatBank && data[4] == 0x20 && data[5] == 0x00) {
        result.file.format = Dx7Format::Bank;
        dataSize = kDx7BankVoices * kPackedVoiceSize;
    } else if (data[3] == kFormatSingleVoice && data[4] == 0x01 && data[5] == 0x1B) {
        result.file.format = Dx7Format::SingleVoice;
        dataSize = kUnpackedVoiceSize;
    } else {
        result.reason =
            "a Yamaha dump of another kind (format " + hexByte(data[3]) + "), not DX7 voices";
        return result;
    }
    // Header, data, checksum and F7: a single voice needs 6 + 155 + 2 = 163 bytes. Bytes after
    // this length are ignored.
    const size_t whole = kHeaderSize + dataSize + 2;
    if (size < whole) {
        result.reason = "the dump is cut short (" + std::to_string(size) + " of " +
                        std::to_string(whole) + " bytes)";
        return result;
    }
    if (data[whole - 1] != kSysexEnd) {
        result.reason = "the dump does not end where a DX7 dump ends (no F7 at byte " +
                        std::to_string(whole) + ")";
        return result;
    }
    const uint8_t* voices = data + kHeaderSize;
    result.file.channel = data[2] & 0x0F;
    // A mismatch is recorded, not refused, so a dump with a bad checksum still loads.
    result.file.checksumOk = checksumOf(voices, dataSize) == (data[whole - 2] & 0x7F);
    if (result.file.format == Dx7Format::Bank) {
        for (int v = 0; v < kDx7BankVoices; ++v)
            result.file.voices.push_back(
                readPackedVoice(voices + size_t(v) * kPackedVoiceSize, result.file.clampedValues));
    } else {
        result.file.voices.push_back(readUnpackedVoice(voices, result.file.clampedValues));
    }
    // Set last, once the voices are in the result.
    result.ok = true;
    return result;
}

// Gives no lines for a file with a good checksum and no clamped values.
std::vector<std::string> dx7Warnings(const Dx7File& file, const std::string& path)
{
    std::vector<std::string> lines;
    if (!file.checksumOk)
        lines.push_back("'" + path + "': the checksum is wrong; the voices are loaded as they are");
    if (file.clampedValues > 0)
        lines.push_back("'" + path + "': " + std::to_string(file.clampedValues) +
                        (file.clampedValues == 1 ? " value was" : " values were") +
                        " out of range and clamped");
    return lines;
}

std::string dx7VoiceName(const Dx7Voice& voice)
{
    // strnlen bounds the search, so a name that fills its whole width needs no terminator here.
    std::string name(voice.name, strnlen(voice.name, kDx7NameLength));
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    return name;
}

// Makes one file name per voice, in the same order, with no two equal when letter case is ignored.
// The names carry no extension.
std::vector<std::string> dx7FileNames(const std::vector<Dx7Voice>& voices)
{
    std::vector<std::string> names;
    std::vector<std::string> folded;
    for (size_t v = 0; v < voices.size(); ++v) {
        std::string name;
        for (char c : dx7VoiceName(voices[v])) {
            // Anything else becomes an underscore: "E.PIANO 1" gives "E_PIANO 1".
            const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                               (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_';
            name += plain ? c : '_';
        }
        while (!name.empty() && name.front() == ' ')
            name.erase(name.begin());
        // A blank name falls back to its position counted from 1, so the third voice becomes
        // "voice 3".
        if (name.empty())
            name = "voice " + std::to_string(v + 1);
        // Used for comparison alone, so that "BASS" and "Bass" do not collide on a file system
        // that ignores case; the returned name keeps its letters.
        auto fold = [](std::string text) {
            for (char& c : text)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            return text;
        };
        std::string candidate = name;
        // Numbers are added to the voice's own name until one is free: "A", "A", "A 2" become "A",
        // "A 2", "A 2 2".
        for (int n = 2; std::find(folded.begin(), folded.end(), fold(candidate)) != folded.end();
             ++n)
            candidate = name + " " + std::to_string(n);
        folded.push_back(fold(candidate));
        names.push_back(candidate);
    }
    return names;
}

// Writes a full bank whatever the number of voices: missing places get a default Dx7Voice, and
// voices beyond kDx7BankVoices are left out.
std::vector<uint8_t> writeDx7Bank(const std::vector<Dx7Voice>& voices, int channel)
{
    std::vector<uint8_t> out(kDx7BankFileSize, 0);
    out[0] = kSysexStart;
    out[1] = kYamaha;
    // Channels count from 0, and the mask keeps the high bits zero, as the reader requires.
    out[2] = uint8_t(channel & 0x0F);
    out[3] = kFormatBank;
    out[4] = 0x20;
    out[5] = 0x00;
    for (size_t v = 0; v < size_t(kDx7BankVoices); ++v)
        packVoice(v < voices.size() ? voices[v] : Dx7Voice{},
                  out.data() + kHeaderSize + v * kPackedVoiceSize);
    const size_t dataSize = kDx7BankVoices * kPackedVoiceSize;
    // Must follow the packing, because it sums the bytes just written.
    out[kHeaderSize + dataSize] = checksumOf(out.data() + kHeaderSize, dataSize);
    out[kHeaderSize + dataSize + 1] = kSysexEnd;
    return out;
}

// The counterpart of readUnpackedVoice, with the same offsets. Values are stored as they stand, so
// the voice should already be within the ranges the reader enforces.
std::vector<uint8_t> writeDx7SingleVoice(const Dx7Voice& voice, int channel)
{
    std::vector<uint8_t> out(kDx7VoiceFileSize, 0);
    out[0] = kSysexStart;
    out[1] = kYamaha;
    out[2] = uint8_t(channel & 0x0F);
    out[3] = kFormatSingleVoice;
    out[4] = 0x01;
    out[5] = 0x1B;
    uint8_t* p = out.data() + kHeaderSize;
    for (int block = 0; block < 6; ++block) {
        uint8_t* b = p + size_t(block) * kUnpackedOperatorSize;
        const Dx7Operator& op = voice.operators[size_t(5 - block)];
        for (size_t i = 0; i < 4; ++i) {
            b[i] = op.rates[i];
            b[4 + i] = op.levels[i];
        }
        b[8] = op.breakPoint;
        b[9] = op.leftDepth;
        b[10] = op.rightDepth;
        b[11] = op.leftCurve;
        b[12] = op.rightCurve;
        b[13] = op.rateScaling;
        b[14] = op.ampModSensitivity;
        b[15] = op.velocitySensitivity;
        b[16] = op.outputLevel;
        b[17] = op.fixedFrequency;
        b[18] = op.coarse;
        b[19] = op.fine;
        b[20] = op.detune;
    }
    for (size_t i = 0; i < 4; ++i) {
        p[126 + i] = voice.pitchRates[i];
        p[130 + i] = voice.pitchLevels[i];
    }
    p[134] = voice.algorithm;
    p[135] = voice.feedback;
    p[136] = voice.oscillatorSync;
    p[137] = voice.lfoSpeed;
    p[138] = voice.lfoDelay;
    p[139] = voice.lfoPitchDepth;
    p[140] = voice.lfoAmpDepth;
    p[141] = voice.lfoSync;
    p[142] = voice.lfoWave;
    p[143] = voice.pitchModSensitivity;
    p[144] = voice.transpose;
    for (int i = 0; i < kDx7NameLength; ++i)
        p[145 + i] = voice.name[i] ? uint8_t(voice.name[i]) & 0x7F : ' ';
    out[kHeaderSize + kUnpackedVoiceSize] = checksumOf(p, kUnpackedVoiceSize);
    out[kHeaderSize + kUnpackedVoiceSize + 1] = kSysexEnd;
    return out;
}

} // namespace quorvel
