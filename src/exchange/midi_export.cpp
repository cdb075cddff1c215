/*
 * Turns a song into a single-track MIDI file and chooses the channel and program or drum note for
 * each instrument. libraryDrums() gathers drum names from a library, defaultMidiExportTables()
 * uses them with General MIDI name matching to fill the tables, and buildMidiFile() walks the
 * patterns in index order with those tables. Events go through one TrackWriter, which turns
 * elapsed rows into delta times, while an ExportChannel per song channel remembers the sounding
 * note, instrument and velocity. exportMidiFile() builds the bytes in memory first and then writes
 * them in one call.
 */
#include "exchange/midi_export.h"

#include "engine/conversions.h"
#include "engine/effects.h"
#include "exchange/file_output.h"
#include "exchange/gm_names.h"
#include "exchange/midi_import.h"
#include "exchange/midi_velocity.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace quorvel {
namespace {

// Appends track events to a byte vector it doesn't own, which must outlive it. Time advances only
// through nextRow(): the first event after it carries the whole wait and further events in the
// same row get delta 0.
class TrackWriter {
  public:
    explicit TrackWriter(std::vector<uint8_t>& out) : m_out(out) {}

    void nextRow() { ++m_rows; }

    // Every event carries the rows passed since the previous one, 8 ticks each.
    void event(std::initializer_list<int> bytes)
    {
        quantity(m_rows * 8);
        m_rows = 0;
        for (int b : bytes)
            m_out.push_back(static_cast<uint8_t>(b));
    }

    // The file's quarter note is the song's (its rows per quarter note times 8 ticks), so the
    // tempo is the song's: microseconds per quarter note, rounded down (60000000 / that gives the
    // tempo back exactly for every tempo from 4 up). Tempos below 4 (and a T effect of 0, read as
    // 1) take the slowest tempo the 3-byte field holds, about 3.6 per minute.
    void tempo(int bpm)
    {
        const int64_t us = std::min<int64_t>(60000000 / std::max(bpm, 1), 0xFFFFFF);
        // The tempo is sent high byte first: 120 per minute is 500000 microseconds, 0x07A120, sent
        // as 07 A1 20.
        event({0xFF, 0x51, 0x03, int(us >> 16) & 0xFF, int(us >> 8) & 0xFF, int(us) & 0xFF});
    }

    // `capacity` bounds the scan, so a field filled to its last byte needs no terminator. Empty
    // text writes no event and leaves the waiting rows for the next one.
    void text(int type, const char* chars, size_t capacity)
    {
        const size_t length = strnlen(chars, capacity);
        if (length == 0)
            return;
        event({0xFF, type});
        quantity(length);
        m_out.insert(m_out.end(), chars, chars + length);
    }

    // MIDI variable-length number: 7 bits per byte, high group first, with the top bit set on all
    // but the last byte. The loop collects low groups first and writes them backwards. 25 rows are
    // 200 ticks, 1 x 128 + 72, written as 81 48. Ten bytes hold any 64-bit value.
    void quantity(uint64_t value)
    {
        uint8_t bytes[10];
        int n = 0;
        do {
            bytes[n++] = static_cast<uint8_t>(value & 0x7F);
            value >>= 7;
        } while (value && n < 10);
        while (n > 1)
            m_out.push_back(bytes[--n] | 0x80);
        m_out.push_back(bytes[0]);
    }

  private:
    std::vector<uint8_t>& m_out;
    uint64_t m_rows = 0;
};

// What the export remembers for one song channel, across patterns too; -1 means none yet.
// `playing` is the MIDI note sent, which for a drum differs from the cell's note, so the note-off
// must use it. The pending values wait for a note, because until an instrument is set the MIDI
// channel isn't settled.
struct ExportChannel {
    int playing = -1;
    int instrument = -1;
    int velocity = -1;
    int pendingVolume = -1;
    int pendingPan = -1;
    int pendingBend = -1;
};

bool sameName(const std::string& a, const std::string& b)
{
    // The four-iterator form returns false for names of different lengths.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

// A cell or channel volume as the velocity or controller value that the import maps back to it:
// both follow General MIDI's curve.
int velocityOf(int volume)
{
    return midiVelocityForVolume(volume);
}

} // namespace

std::vector<LibraryDrum> libraryDrums(const GmLibrary& library)
{
    std::vector<LibraryDrum> drums;
    Instrument instrument;
    for (int i = 0; i <= 84 - 23; ++i) {
        // Visits 35..84 first and then 23..34: i = 49 gives 84, i = 50 gives 23. As the first drum
        // of a name is kept, a name found in both ranges gets its note from 35 up.
        const int note = 35 + i <= 84 ? 35 + i : 23 + (35 + i - 85);
        const std::string file = library.gmListValue(true, std::to_string(note));
        if (file == "0" || !library.loadLibraryInstrument(file, instrument))
            continue;
        const std::string name(instrument.name, strnlen(instrument.name, sizeof instrument.name));
        const bool known = std::any_of(drums.begin(), drums.end(), [&](const LibraryDrum& d) {
            return sameName(d.name, name);
        });
        if (!name.empty() && !known)
            drums.push_back({name, note});
    }
    return drums;
}

MidiExportTables defaultMidiExportTables(const FmEngine& engine,
                                         const std::vector<LibraryDrum>& drums)
{
    MidiExportTables tables;
    int melodic = 0;
    for (int i = 0; i < 256; ++i) {
        // One byte more than is copied, so a 24-character name still ends in a zero. Slots beyond
        // the song's instruments keep an empty name, which matches no drum name and ends up with
        // program 0.
        char name[25] = {};
        if (i < engine.instrumentCount && static_cast<size_t>(i) < engine.instruments.size())
            std::memcpy(name, engine.instruments[i].name, 24);
        // Drums share channel 10, each on its own note; melodic instruments take the other
        // fifteen channels in turn.
        const auto fromLibrary =
            std::find_if(drums.begin(), drums.end(), [&](const LibraryDrum& d) {
                // The range keeps note - 23 within the drum entries 0..61. An exact library name
                // is tried before the word matching below.
                return d.note >= 23 && d.note <= 84 && sameName(d.name, name);
            });
        if (fromLibrary != drums.end()) {
            tables.channel[i] = kMidiDrumChannel;
            tables.program[i] = static_cast<uint8_t>(fromLibrary->note - 23);
            continue;
        }
        if (const int drum = gmDrumEntryIfDrum(name); drum >= 0) {
            tables.channel[i] = kMidiDrumChannel;
            tables.program[i] = static_cast<uint8_t>(drum);
            continue;
        }
        // Skips the drum channel: counted from 0, melodic instruments 0..8 take channels 0..8,
        // 9..14 take 10..15, and the sixteenth starts again at 0.
        int channel = melodic++ % 15;
        if (channel >= kMidiDrumChannel)
            ++channel;
        tables.channel[i] = static_cast<uint8_t>(channel);
        // gmProgramMatching() returns -1 when nothing matches, which becomes program 0.
        tables.program[i] = static_cast<uint8_t>(std::max(gmProgramMatching(name), 0));
    }
    return tables;
}

std::vector<uint8_t> buildMidiFile(const FmEngine& engine, const MidiExportTables& tables)
{
    const int rowsPerQuarter = std::clamp<int>(engine.rowsPerBeat, 1, 32);
    const int division = 8 * rowsPerQuarter;
    // The 22 bytes before the first event: the header chunk (format 0, one track), then the track
    // chunk's name and length. The division at 12..13 is filled in next, the track length at
    // 18..21 once the track is complete.
    std::vector<uint8_t> out = {'M', 'T', 'h', 'd', 0,   0,   0,   6, 0, 0, 0,
                                1,   0,   0,   'M', 'T', 'r', 'k', 0, 0, 0, 0};
    // Both bytes are needed: 4 rows per quarter give 32 ticks, but 32 rows give 256.
    out[12] = static_cast<uint8_t>(division >> 8);
    out[13] = static_cast<uint8_t>(division & 0xFF);
    TrackWriter track(out);
    track.event({0xFF, 0x58, 0x04, 0x04, 0x02, 0x19, 0x08});
    track.tempo(engine.songTempo);
    // A sequencer-specific event of five bytes: the four tag bytes, then the rows per quarter note
    // after clamping.
    track.event({0xFF, 0x7F, 0x05, kRowsPerQuarterTag[0], kRowsPerQuarterTag[1],
                 kRowsPerQuarterTag[2], kRowsPerQuarterTag[3], rowsPerQuarter});
    track.text(0x03, engine.title, sizeof engine.title);
    track.text(0x02, engine.author, sizeof engine.author);
    track.text(0x01, engine.comments, sizeof engine.comments);

    ExportChannel channels[kChannelCount];
    for (int i = 0; i < kChannelCount; ++i) {
        // Held back rather than written here, since the MIDI channel depends on the instrument of
        // the first note.
        channels[i].pendingVolume = velocityOf(engine.channels[i].initialVolume);
        channels[i].pendingPan = engine.channels[i].initialPan / 2;
    }
    // The MIDI channel of a song channel's instrument; instrument 0's before any program change.
    auto midiChannel = [&](const ExportChannel& ch) {
        return tables.channel[std::max(ch.instrument, 0)] & 15;
    };
    // Finds the MIDI channel from the instrument currently recorded, so it must run before
    // ch.instrument changes; otherwise the note-off would go to the new instrument's channel and
    // leave the old note sounding.
    auto noteOff = [&](ExportChannel& ch) {
        track.event({0x80 + midiChannel(ch), ch.playing, std::max(ch.velocity, 0)});
        ch.playing = -1;
    };

    const uint32_t patterns =
        std::min<uint32_t>(engine.patternCount, static_cast<uint32_t>(engine.patternData.size()));
    for (uint32_t p = 0; p < patterns; ++p) {
        const std::vector<PatternCell>& cells = engine.patternData[p];
        // Limited to the rows the cell vector really holds, so the index below stays inside it.
        const uint32_t rows =
            std::min<uint32_t>(p < engine.patternRows.size() ? engine.patternRows[p] : 0,
                               static_cast<uint32_t>(cells.size() / kChannelCount));
        for (uint32_t r = 0; r < rows; ++r) {
            for (int i = 0; i < kChannelCount; ++i) {
                const PatternCell& c = cells[r * kChannelCount + i];
                // Volume, instrument and effect are read only from cells with a note entry; a cell
                // without one is skipped whole.
                if (c.note == kEmpty)
                    continue;
                ExportChannel& ch = channels[i];
                // Any note entry ends the channel's sounding note, whether it starts another or
                // not.
                if (ch.playing != -1)
                    noteOff(ch);
                const bool isNote = c.note < kNoteOff;
                // The program change is sent only when this song channel's instrument differs from
                // its last one, and before `mc` is worked out, so what follows uses the new
                // channel.
                if (isNote && c.instrument != kEmpty && c.instrument != ch.instrument) {
                    track.event({0xC0 + (tables.channel[c.instrument] & 15),
                                 tables.program[c.instrument] & 0x7F});
                    ch.instrument = c.instrument;
                }
                const int mc = midiChannel(ch);
                if (isNote) {
                    // Sent ahead of the note-on so that the note starts with these settings, then
                    // cleared so that they go out once.
                    if (ch.pendingVolume != -1)
                        track.event({0xB0 + mc, 7, ch.pendingVolume});
                    if (ch.pendingPan != -1)
                        track.event({0xB0 + mc, 10, ch.pendingPan});
                    if (ch.pendingBend != -1)
                        track.event({0xE0 + mc, 0, ch.pendingBend});
                    ch.pendingVolume = ch.pendingPan = ch.pendingBend = -1;
                    const int program = tables.program[std::max(ch.instrument, 0)];
                    // On the drum channel the table's program selects the note and the cell's
                    // pitch is ignored: entry 13 plays note 36.
                    const int note = mc == kMidiDrumChannel ? std::min(program + 23, 127) : c.note;
                    // A note without a volume repeats the channel's last velocity, or takes 127 if
                    // there was none.
                    if (c.volume != kEmpty)
                        ch.velocity = velocityOf(c.volume);
                    else if (ch.velocity == -1)
                        ch.velocity = 127;
                    track.event({0x90 + mc, note, ch.velocity});
                    ch.playing = note;
                }
                // False while notes have played without naming an instrument; effects are then
                // kept for the channel's next note.
                const bool named = ch.instrument >= 0;
                const EffectInfo* effect = effectInfo(c.effect);
                switch (effect ? effect->midi : EffectMidi::None) {
                case EffectMidi::PitchBend:
                    // The value's 0..255 becomes the high 7 bits of the bend, with the low 7 bits
                    // zero: 128 gives 64, MIDI's centre. Pan is halved likewise.
                    if (named)
                        track.event({0xE0 + mc, 0, c.effectValue / 2});
                    else
                        ch.pendingBend = c.effectValue / 2;
                    break;
                case EffectMidi::ChannelVolume:
                    if (named)
                        track.event({0xB0 + mc, 7, velocityOf(c.effectValue)});
                    else
                        ch.pendingVolume = velocityOf(c.effectValue);
                    break;
                case EffectMidi::Pan:
                    if (named)
                        track.event({0xB0 + mc, 10, c.effectValue / 2});
                    else
                        ch.pendingPan = c.effectValue / 2;
                    break;
                case EffectMidi::Tempo:
                    track.tempo(c.effectValue);
                    break;
                case EffectMidi::None:
                    break;
                }
            }
            // Once per row, after all channels, so the events of one row share one time.
            track.nextRow();
        }
        // Notes never sound across a pattern boundary.
        for (ExportChannel& ch : channels)
            if (ch.playing != -1)
                noteOff(ch);
    }
    // Written directly with delta 0, so the track ends at its last event and rows waiting after it
    // add no time.
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});
    // The length counts only what follows the 22 bytes, end-of-track event included, and is stored
    // high byte first.
    const uint32_t length = static_cast<uint32_t>(out.size() - 22);
    for (int i = 0; i < 4; ++i)
        out[18 + i] = static_cast<uint8_t>(length >> (24 - 8 * i));
    return out;
}

// Returns 1 on success and 0 on failure, with the write's error code passed through `error`.
int exportMidiFile(const FmEngine& engine, const std::string& path, const MidiExportTables& tables,
                   int* error)
{
    const std::vector<uint8_t> bytes = buildMidiFile(engine, tables);
    return writeFileStaged(path, bytes.data(), bytes.size(), error) ? 1 : 0;
}

} // namespace quorvel
