#include "files/song_file.h"

#include "engine/conversions.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "files/block.h"
#include "files/file_io.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

// Sections: the snapshot taken under the lock, the writer, the reader.

namespace quorvel {

namespace {

constexpr uint8_t kFormatVersion = 1;
constexpr size_t kRowBytes = kChannelCount * sizeof(PatternCell); // 120
// Reverb feedback and room size are stored in steps of 1/160.
constexpr double kReverbSteps = 160;
constexpr float kReverbStep = 0.00625f;

struct SongSnapshot {
    std::vector<uint8_t> header; // every byte before the pattern count
    std::vector<uint32_t> rows;
    std::vector<std::vector<PatternCell>> cells;
    std::vector<Instrument> instruments;
    uint8_t instrumentCount = 0;
};

void putString(std::vector<uint8_t>& out, const char* text, size_t capacity)
{
    const size_t length = strnlen(text, capacity - 1);
    out.push_back(static_cast<uint8_t>(length));
    out.insert(out.end(), text, text + length);
}

uint8_t reverbByte(float value)
{
    const double steps = double(value) * kReverbSteps;
    if (!(steps > 0))
        return 0;
    return static_cast<uint8_t>(roundHalfAwayToInt(std::min(steps, 255.0)));
}

// The arrays a snapshot needs, sized outside the lock so that the audio thread only ever waits
// for plain copies. False when the song is one the format cannot hold.
bool sizeSnapshot(const FmEngine& engine, SongSnapshot& s)
{
    if (engine.patternCount > uint32_t(kMaxPatterns) ||
        engine.patternRows.size() < engine.patternCount ||
        engine.patternData.size() < engine.patternCount ||
        engine.instruments.size() < engine.instrumentCount)
        return false;
    s.rows.assign(engine.patternRows.begin(), engine.patternRows.begin() + engine.patternCount);
    for (uint32_t p = 0; p < engine.patternCount; ++p) {
        if (s.rows[p] < 1 || s.rows[p] > uint32_t(kMaxRows) ||
            engine.patternData[p].size() < size_t(s.rows[p]) * kChannelCount)
            return false;
    }
    s.instrumentCount = engine.instrumentCount;
    return true;
}

void allocateSnapshot(SongSnapshot& s)
{
    s.header.reserve(6 + 3 + 64 + 64 + 256 + 6 + 3 * kChannelCount);
    s.cells.resize(s.rows.size());
    for (size_t p = 0; p < s.rows.size(); ++p)
        s.cells[p].resize(size_t(s.rows[p]) * kChannelCount);
    s.instruments.resize(s.instrumentCount);
}

bool sameShape(const FmEngine& engine, const SongSnapshot& s)
{
    if (engine.patternCount != s.rows.size() || engine.instrumentCount != s.instrumentCount ||
        engine.patternRows.size() < s.rows.size() || engine.patternData.size() < s.rows.size() ||
        engine.instruments.size() < s.instrumentCount)
        return false;
    for (size_t p = 0; p < s.rows.size(); ++p) {
        if (engine.patternRows[p] != s.rows[p] || engine.patternData[p].size() < s.cells[p].size())
            return false;
    }
    return true;
}

// Runs under the engine lock, into arrays of the right sizes: copies only.
void copySnapshot(const FmEngine& engine, SongSnapshot& s)
{
    std::vector<uint8_t>& h = s.header;
    h.insert(h.end(), {'Q', 'R', 'V', 'S', 0, kFormatVersion});
    putString(h, engine.title, sizeof engine.title);
    putString(h, engine.author, sizeof engine.author);
    putString(h, engine.comments, sizeof engine.comments);
    h.push_back(engine.songTempo);
    h.push_back(engine.rowsPerBeat);
    h.push_back(engine.globalVolume);
    h.push_back(static_cast<uint8_t>(engine.transpose));
    h.push_back(reverbByte(engine.songReverbFeedback));
    h.push_back(reverbByte(engine.roomSize));
    for (const Channel& channel : engine.channels) {
        h.push_back(channel.initialPan);
        h.push_back(channel.initialVolume);
        h.push_back(channel.initialReverb);
    }
    for (size_t p = 0; p < s.cells.size(); ++p)
        std::copy_n(engine.patternData[p].begin(), s.cells[p].size(), s.cells[p].begin());
    std::copy_n(engine.instruments.begin(), s.instruments.size(), s.instruments.begin());
}

// Sizes the snapshot under a short hold of the lock, allocates without it, then copies under a
// second hold; a structural change in between (another thread resizing the song) starts again.
bool takeSnapshot(FmEngine& engine, SongSnapshot& s)
{
    for (;;) {
        {
            EngineLock guard(engine.lock);
            if (!sizeSnapshot(engine, s))
                return false;
        }
        allocateSnapshot(s);
        EngineLock guard(engine.lock);
        if (sameShape(engine, s)) {
            copySnapshot(engine, s);
            return true;
        }
    }
}

int encodeSnapshot(SongSnapshot& s, std::vector<uint8_t>& out)
{
    out = std::move(s.header);
    out.push_back(static_cast<uint8_t>(s.rows.size()));
    for (size_t p = 0; p < s.rows.size(); ++p) {
        // 256 rows: count byte 0; the loader tells it from an old one-row 0 by the block's length.
        out.push_back(static_cast<uint8_t>(s.rows[p] & 0xFF));
        if (!writeBlock(s.cells[p].data(), s.rows[p] * kRowBytes, out))
            return 0;
    }
    out.push_back(static_cast<uint8_t>(s.instruments.size()));
    // The file's records carry this format's version, whatever the records in memory say.
    for (Instrument& instrument : s.instruments)
        instrument.version = kFormatVersion;
    // A song without instruments has no array block: a block cannot be empty.
    if (!s.instruments.empty() &&
        !writeBlock(s.instruments.data(), s.instruments.size() * sizeof(Instrument), out))
        return 0;
    const uint32_t sum = adler32(out.data(), out.size());
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(sum >> shift));
    return 1;
}

bool readString(ByteReader& reader, char* destination, size_t capacity)
{
    uint8_t length = 0;
    const uint8_t* text = nullptr;
    if (!reader.readU8(length) || !reader.take(length, text))
        return false;
    const size_t kept = std::min<size_t>(length, capacity - 1);
    std::memset(destination, 0, capacity);
    std::memcpy(destination, text, kept);
    return true;
}

bool readSettings(FmEngine& s, ByteReader& reader)
{
    uint8_t b[6];
    if (!reader.readBytes(b, sizeof b))
        return false;
    s.songTempo = b[0] == 0 ? 1 : b[0];
    s.rowsPerBeat = std::clamp<uint8_t>(b[1], 1, 32);
    s.globalVolume = std::min<uint8_t>(b[2], 99);
    s.masterGain = 2 * volumeAt(s.globalVolume);
    s.transpose = static_cast<int8_t>(b[3]);
    s.songReverbFeedback = b[4] * kReverbStep;
    s.roomSize = b[5] * kReverbStep;

    uint8_t c[3 * kChannelCount];
    if (!reader.readBytes(c, sizeof c))
        return false;
    for (int i = 0; i < kChannelCount; ++i) {
        s.channels[i].instrumentLoaded = false;
        s.channels[i].initialPan = c[3 * i];
        s.channels[i].initialVolume = std::min<uint8_t>(c[3 * i + 1], 99);
        s.channels[i].initialReverb = std::min<uint8_t>(c[3 * i + 2], 99);
    }
    return true;
}

bool readPatterns(FmEngine& s, ByteReader& reader)
{
    uint8_t count = 0;
    if (!reader.readU8(count))
        return false;
    if (count > 0 && (!setPatternCount(s, count) || s.patternCount != count))
        return false;
    for (uint32_t p = 0; p < count; ++p) {
        uint8_t stored = 0;
        if (!reader.readU8(stored))
            return false;
        uint32_t rows = stored;
        if (stored == 0) {
            uint16_t raw = 0;
            rows = reader.peekU16(raw) && raw == kMaxRows * kRowBytes ? kMaxRows : 1;
        }
        if (!resizePattern(s, p, rows, false) || s.patternRows[p] != rows)
            return false;
        std::vector<PatternCell>& cells = s.patternData[p];
        if (!readBlock(reader, cells.data(),
                       std::min(cells.size(), size_t(rows) * kChannelCount) * sizeof(PatternCell)))
            return false;
    }
    return true;
}

void makeOneDefaultInstrument(FmEngine& s)
{
    // setDefaultInstrument clears the record first, so a slot kept from before cannot leak through.
    if (setInstrumentCount(s, 1))
        setDefaultInstrument(s, 0);
}

bool readInstruments(FmEngine& s, ByteReader& reader)
{
    uint8_t count = 0;
    if (!reader.readU8(count))
        return false;
    if (count == 0) {
        makeOneDefaultInstrument(s);
        // Older writers stored an empty array as a block of raw length 0; step over it.
        if (reader.remaining() > 4) {
            uint16_t raw = 1;
            uint16_t packed = 0;
            return reader.readU16(raw) && raw == 0 && reader.readU16(packed) && reader.skip(packed);
        }
        return true;
    }
    if (!setInstrumentCount(s, count) || s.instrumentCount != count || s.instruments.size() < count)
        return false;
    return readBlock(reader, s.instruments.data(), size_t(count) * sizeof(Instrument));
}

// Parses the image into the staging engine; false when anything is missing, a block fails or the
// checksum differs. Whatever was read before the failure stays in the staging engine.
bool parseSong(FmEngine& s, ByteReader& reader)
{
    if (!reader.skip(6))
        return false;
    if (!readString(reader, s.title, sizeof s.title) ||
        !readString(reader, s.author, sizeof s.author) ||
        !readString(reader, s.comments, sizeof s.comments))
        return false;
    if (!readSettings(s, reader) || !readPatterns(s, reader) || !readInstruments(s, reader))
        return false;
    // The checksum must be the last four bytes: anything between the data and it is damage.
    uint32_t stored = 0;
    if (reader.remaining() != 4 || !reader.readU32(stored))
        return false;
    return stored == adler32(reader.data(), reader.size() - 4);
}

} // namespace

int saveSongToBytes(FmEngine& engine, std::vector<uint8_t>& out)
{
    try {
        SongSnapshot snapshot;
        if (!takeSnapshot(engine, snapshot))
            return 0;
        return encodeSnapshot(snapshot, out);
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

int saveSong(FmEngine& engine, const std::string& path, int* error)
{
    std::vector<uint8_t> bytes;
    if (!saveSongToBytes(engine, bytes)) {
        if (error)
            *error = ENOMEM;
        return 0;
    }
    return writeFileAtomically(path, bytes, error) ? 1 : 0;
}

int loadSongFromBytes(FmEngine& engine, std::span<const uint8_t> bytes)
{
    if (bytes.size() < kMinSongFileBytes)
        return kLoadTooShort;
    // The magic and byte 4 are not examined, so files that only differ there keep loading.
    if (bytes[5] > kFormatVersion)
        return kLoadNewerVersion;

    std::unique_ptr<FmEngine> staging;
    bool complete = false;
    try {
        staging = createEngine();
        if (!staging)
            return kLoadUnreadable;
        FmEngine& s = *staging;
        freePatterns(s);
        ByteReader reader(bytes);
        complete = parseSong(s, reader);
        // Whatever was read, the song handed over has a pattern and an instrument to edit.
        if (s.patternCount == 0)
            setPatternCount(s, 1);
        if (s.instrumentCount == 0)
            makeOneDefaultInstrument(s);
        if (!complete)
            for (uint32_t i = 0; i < s.instrumentCount && i < s.instruments.size(); ++i)
                validateInstrument(s.instruments[i]);
        buildRowStates(s, s.patternCount);
    } catch (const std::bad_alloc&) {
        return kLoadUnreadable;
    }
    adoptSong(engine, *staging);
    return complete ? kLoadOk : kLoadDamaged;
}

int loadSong(FmEngine& engine, const std::string& path)
{
    const std::optional<std::vector<uint8_t>> bytes = readWholeFile(path);
    if (!bytes)
        return kLoadUnreadable;
    return loadSongFromBytes(engine, *bytes);
}

} // namespace quorvel
