// MIDI import: the file's chunks and tracks, meta events, and the entry points that build the
// song in a staging engine and adopt it. The cells, effects and voices are in
// midi_import_voices.cpp.
#include "exchange/midi_import.h"

#include "engine/conversions.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "exchange/file_output.h"
#include "exchange/midi_export.h"
#include "exchange/midi_import_state.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cmath>
#include <cstring>
#include <vector>

namespace quorvel {
namespace midiimport {

// One meta event after its 0xFF. False when the track ends (end of track, or truncated).
bool MidiImporter::meta(ByteReader& in)
{
    uint8_t type;
    uint64_t length;
    bool overlong = false;
    if (!in.byte(type) || !in.quantity(length, overlong) || length > in.end - in.position) {
        damaged("A meta event runs past the end of its track");
        return false;
    }
    const uint8_t* text = in.data + in.position;
    const size_t n = static_cast<size_t>(length);
    in.position += n;
    auto copyText = [&](char* field, size_t capacity) {
        std::memset(field, 0, capacity);
        std::memcpy(field, text, std::min(n, capacity - 1));
    };
    auto isPrefixOf = [&](const char* word) {
        return n > 0 && n <= std::strlen(word) && std::memcmp(text, word, n) == 0;
    };
    switch (type) {
    case 0x01:
        copyText(m_song.comments, sizeof m_song.comments);
        break;
    case 0x02:
        copyText(m_song.author, sizeof m_song.author);
        break;
    case 0x03:
        copyText(m_song.title, sizeof m_song.title);
        break;
    case 0x06:
        if (isPrefixOf("loopStart"))
            m_loopStart = m_absolute;
        else if (isPrefixOf("loopEnd"))
            closeLoop();
        break;
    case 0x2F:
        m_songEnd = std::max(m_songEnd, m_absolute);
        return false;
    case 0x51: {
        if (n < 3)
            break;
        const uint32_t us = bigEndian(text, 3);
        if (us == 0)
            break;
        int bpm = static_cast<int>(60000000 / us);
        // Above 255 BPM the song plays at half the tempo and the deltas are halved to match.
        m_tickDivider = 1;
        while (bpm > 255) {
            m_tickDivider *= 2;
            bpm = floorToInt(bpm * 0.5);
        }
        if (m_currentPattern == 0 && m_row == 0) {
            m_song.songTempo = static_cast<uint8_t>(bpm);
            m_song.tempo = static_cast<uint8_t>(bpm);
            m_tempo = bpm;
        } else if (bpm != m_tempo) {
            addGlobalImportEffect('T', bpm);
            m_tempo = bpm;
        }
        break;
    }
    case 0x7F:
        // This program's own export names the song's rows per quarter note at its first tick.
        if (n == 5 && std::memcmp(text, kRowsPerQuarterTag, 4) == 0 && text[4] >= 1 &&
            text[4] <= 32 && m_track == 0 && m_absolute == 0) {
            m_rowsPerBeat = text[4];
            m_song.rowsPerBeat = text[4];
        }
        break;
    default:
        break;
    }
    return true;
}

bool MidiImporter::readTrack(ByteReader& in)
{
    uint64_t time = 0;
    m_position = 0;
    m_currentPattern = -1;
    m_row = 0;
    m_absolute = 0;
    m_lastMessageRow = 0;
    m_rpnMsb = m_rpnLsb = 127;
    for (MidiChannelState& state : m_channels)
        state = MidiChannelState{};
    const double offset = m_preserve ? 0 : 0.5;
    int status = 0;

    for (;;) {
        uint64_t delta;
        bool overlong = false;
        if (!in.quantity(delta, overlong)) {
            if (overlong)
                damaged("A delta time is longer than four bytes");
            else if (in.position >= in.end)
                damaged("A track ends without its end-of-track event");
            return true;
        }
        time += delta / m_tickDivider;
        const double ticksPerRow = static_cast<double>(m_division) / m_rowsPerBeat;
        m_position = static_cast<double>(time) / ticksPerRow + offset;
        while (m_position >= static_cast<double>(m_currentPattern + 1) * m_patternSize) {
            ++m_currentPattern;
            if (m_currentPattern > m_lastCreated) {
                if (m_currentPattern > kMaxPatterns - 1 || !appendPattern()) {
                    m_report.patternLimit = true;
                    return false;
                }
                m_lastCreated = m_currentPattern;
            }
        }
        m_row = static_cast<int64_t>(std::floor(m_position)) % m_patternSize;
        m_absolute = m_currentPattern * m_patternSize + m_row;

        uint8_t first;
        if (!in.byte(first)) {
            damaged("A track ends inside an event");
            return true;
        }
        if (first == 0xFF) {
            if (!meta(in))
                return true;
            continue;
        }
        if (first >= 0xF0 && first <= 0xF7) {
            uint64_t length;
            if (!in.quantity(length, overlong) || length > in.end - in.position) {
                damaged("A system exclusive message runs past the end of its track");
                return true;
            }
            static const uint8_t kXgOn[7] = {0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00};
            if (length > 6 && std::memcmp(in.data + in.position, kXgOn, 7) == 0)
                m_xg = true;
            in.position += static_cast<size_t>(length);
            continue;
        }
        if (first > 0xEF) {
            damaged("A track holds a status byte that files cannot carry");
            return true;
        }
        uint8_t d1;
        if (first < 0x80) {
            if (!status) {
                damaged("Running status without a previous status");
                return true;
            }
            d1 = first;
        } else {
            status = first;
            if (!in.byte(d1)) {
                damaged("A track ends inside an event");
                return true;
            }
        }
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        uint8_t d2 = 0;
        if (kind != 0xC0 && kind != 0xD0 && !in.byte(d2)) {
            damaged("A track ends inside an event");
            return true;
        }
        d1 &= 0x7F;
        d2 &= 0x7F;
        runCountdowns();
        switch (kind) {
        case 0x80:
            noteOff(channel, d1);
            break;
        case 0x90:
            noteOn(channel, d1, d2);
            break;
        case 0xB0:
            controller(channel, d1, d2);
            break;
        case 0xC0:
            if (channel == 9)
                m_channels[9].drumKit = d1;
            else
                m_channels[channel].instrument = gmInstrumentFor(d1, false);
            break;
        case 0xE0:
            pitchBend(channel, d1, d2);
            break;
        default:
            break; // key and channel pressure
        }
    }
}

void MidiImporter::run(const uint8_t* data, size_t size)
{
    readFile(data, size);
    // A loop left open jumps back from the end of the song.
    if (m_loopStart >= 0) {
        m_absolute = m_songEnd;
        closeLoop();
    }
}

void MidiImporter::readFile(const uint8_t* data, size_t size)
{
    ByteReader in{data, 0, size};
    // An RMID file carries the MIDI file at offset 20 of its RIFF container.
    if (size >= 4 && std::memcmp(data, "RIFF", 4) == 0)
        in.position = std::min<size_t>(20, size);
    if (in.end - in.position < 14) {
        damaged("The file is too short for a MIDI header");
        return;
    }
    const uint8_t* header = data + in.position;
    const uint32_t headerLength = bigEndian(header + 4, 4);
    m_trackCount = static_cast<int>(bigEndian(header + 10, 2));
    m_division = bigEndian(header + 12, 2);
    in.skip(8 + std::max<uint64_t>(headerLength, 6));
    if (m_division == 0) {
        damaged("The file gives no ticks per quarter note");
        return;
    }
    for (m_track = 0; m_track < m_trackCount && !m_stop; ++m_track) {
        // Chunks other than tracks are skipped; a track's length bounds its events.
        uint32_t length = 0;
        bool isTrack = false;
        while (!isTrack) {
            if (size - in.position < 8) {
                if (in.position < size)
                    damaged("The file ends inside a chunk header");
                else if (m_track < m_trackCount)
                    damaged("The file holds fewer tracks than its header says");
                return;
            }
            isTrack = std::memcmp(data + in.position, "MTrk", 4) == 0;
            length = bigEndian(data + in.position + 4, 4);
            in.position += 8;
            if (!isTrack)
                in.skip(length);
        }
        ByteReader track{data, in.position,
                         in.position + std::min<size_t>(length, size - in.position)};
        if (length > size - in.position)
            damaged("A track is longer than the file");
        if (!readTrack(track))
            m_stop = true;
        in.position = track.end;
    }
}

} // namespace midiimport

using midiimport::MidiImporter;

namespace {

// The most notes sounding on one row: a note sounds from its row until a note off or the next
// note in its column; a drum (note 60 of a percussion instrument cell) only on its own row.
int busiestRow(const FmEngine& song, const std::bitset<256>& percussion)
{
    std::array<bool, kChannelCount> sounding{};
    int busiest = 0;
    for (uint32_t p = 0; p < song.patternCount; ++p) {
        const std::vector<PatternCell>& cells = song.patternData[p];
        for (size_t row = 0; row * kChannelCount < cells.size(); ++row) {
            int count = 0;
            for (int ch = 0; ch < kChannelCount; ++ch) {
                const PatternCell& c = cells[row * kChannelCount + size_t(ch)];
                bool drumHit = false;
                if (c.note == kNoteOff)
                    sounding[size_t(ch)] = false;
                else if (c.note < kNoteOff) {
                    drumHit = c.instrument != kEmpty && percussion[c.instrument];
                    sounding[size_t(ch)] = !drumHit;
                }
                count += sounding[size_t(ch)] || drumHit ? 1 : 0;
            }
            busiest = std::max(busiest, count);
        }
    }
    return busiest;
}

// Whether a pattern holds nothing but note offs on its first row.
bool holdsOnlyEndingNotes(const std::vector<PatternCell>& cells)
{
    bool noteOff = false;
    for (size_t i = 0; i < cells.size(); ++i) {
        const PatternCell& c = cells[i];
        const bool endsNote = c.note == kNoteOff && i < size_t(kChannelCount);
        if ((c.note != kEmpty && !endsNote) || c.instrument != kEmpty || c.volume != kEmpty ||
            c.effect != kEmpty)
            return false;
        noteOff |= endsNote;
    }
    return noteOff;
}

// Dense files get headroom: past 12 notes at once, every doubling of the busiest row lowers the
// song volume by 3 dB (notes of unrelated phases add in power), so that a full orchestra of 24
// voices keeps the peaks of a dozen.
uint8_t volumeWithHeadroom(uint8_t globalVolume, int busiest)
{
    if (busiest <= 12 || globalVolume == 0)
        return globalVolume;
    const float target = volumeCurve[globalVolume] * std::sqrt(12.f / float(busiest));
    uint8_t v = globalVolume;
    while (v > 1 && volumeCurve[v] > target)
        --v;
    return v;
}

} // namespace

int importMidiBytes(FmEngine& engine, const uint8_t* data, size_t size,
                    const MidiImportSettings& settings, const GmLibrary& library,
                    MidiImportReport* report)
{
    std::unique_ptr<FmEngine> staging = createEngine();
    if (!staging)
        return kMidiImportUnreadable;
    MidiImportReport local;
    MidiImportReport& out = report ? *report : local;
    out = MidiImportReport{};

    FmEngine& song = *staging;
    {
        EngineLock hold(engine.lock);
        song.sampleRate = engine.sampleRate;
    }
    newSong(song);
    setInstrumentCount(song, 0);
    song.rowsPerBeat = static_cast<uint8_t>(std::clamp(settings.rowsPerQuarterNote, 1, 255));
    // The song volume is the import's own, not the previous song's: with the library balanced
    // for General MIDI, this level puts an imported file where a General MIDI synthesizer plays
    // it, and the headroom below lowers it for dense files.
    song.globalVolume = kMidiImportSongVolume;
    song.masterGain = 2 * volumeCurve[song.globalVolume];
    song.songTempo = 120;
    song.tempo = 120;
    for (Channel& channel : song.channels)
        channel.initialReverb = 20;

    MidiImporter importer(song, settings, library, out);
    importer.run(data, size);
    // Notes that end just where a pattern ends (as every song this program exports does) leave
    // a last pattern holding only their note offs: silence past the song's end.
    if (song.patternCount > 1 && holdsOnlyEndingNotes(song.patternData[song.patternCount - 1]))
        removePattern(song, song.patternCount - 1);

    if (song.instrumentCount == 0) {
        Instrument piano;
        if (setInstrumentCount(song, 1)) {
            if (library.loadLibraryInstrument("keyboards/piano", piano))
                song.instruments[0] = piano;
            else
                setDefaultInstrument(song, 0);
        }
    }
    // Instruments no cell plays are dropped, from the last down so that the indices still to be
    // looked at stay as they are; the song keeps at least one. One pass finds the used ones.
    std::bitset<256> used;
    for (uint32_t p = 0; p < song.patternCount; ++p)
        for (const PatternCell& c : song.patternData[p])
            if (c.instrument != kEmpty)
                used[c.instrument] = true;
    // Counted before unused instruments go, while the importer's drum marks match the indices.
    song.globalVolume =
        volumeWithHeadroom(song.globalVolume, busiestRow(song, importer.percussion()));
    song.masterGain = 2 * volumeCurve[song.globalVolume];
    for (int i = song.instrumentCount - 1; i >= 0 && song.instrumentCount > 1; --i)
        if (!used[static_cast<size_t>(i)])
            removeInstrument(song, i);
    buildRowStates(song, song.patternCount);
    adoptSong(engine, song);
    return kMidiImportOk;
}

int importMidiFile(FmEngine& engine, const std::string& path, const MidiImportSettings& settings,
                   const GmLibrary& library, MidiImportReport* report)
{
    std::vector<uint8_t> bytes;
    // MIDI files are small; a huge file is a mistaken path, not a song.
    if (!readFileBytes(path, bytes, 64u << 20))
        return kMidiImportUnreadable;
    return importMidiBytes(engine, bytes.data(), bytes.size(), settings, library, report);
}

} // namespace quorvel
