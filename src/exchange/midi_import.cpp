// MIDI import. Sections: the reader of the file's bytes; the import state; cells, patterns and
// effects; the voice allocator; note, controller and meta events; the track loop; the entry points.
#include "exchange/midi_import.h"

#include "engine/conversions.h"
#include "engine/sequencer.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "exchange/file_output.h"
#include "exchange/gm_names.h"

#include <algorithm>
#include <bitset>
#include <cstring>
#include <set>
#include <vector>

namespace quorvel {
namespace {

// ---- Reader: every read is checked against the end of the current chunk. ----

struct ByteReader {
    const uint8_t* data = nullptr;
    size_t position = 0;
    size_t end = 0;

    bool byte(uint8_t& out)
    {
        if (position >= end)
            return false;
        out = data[position++];
        return true;
    }
    bool skip(uint64_t count)
    {
        if (count > end - position) {
            position = end;
            return false;
        }
        position += static_cast<size_t>(count);
        return true;
    }
    // Standard MIDI quantities have at most 4 bytes (28 bits); a longer one is damage.
    bool quantity(uint64_t& out, bool& overlong)
    {
        out = 0;
        for (int i = 0; i < 4; ++i) {
            uint8_t b;
            if (!byte(b))
                return false;
            out = (out << 7) | (b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        overlong = true;
        return false;
    }
};

uint32_t bigEndian(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

// ---- Import state ----

struct MidiChannelState {
    int volume = 99;
    int pan = 127;
    int instrument = -1;
    int effectiveVolume = 99;
    int notesAccepted = 1;
    int poly = 1;
    int drumKit = 1;
    bool sustain = false;
    bool legato = false;
    int bendRange = 2;
};

struct ImportVoice {
    int note = 0;         // MIDI note + 1, 0 = free
    int midiChannel = -1; // -1 never used, 99 released by stealing
    int track = -1;
    int heldNote = 0;
    int velocity = 0;
    int lastBendNote = -1;
    int lastM = -1;
    int lastX = -1;
    bool initialVolumeSet = false;
    bool initialPanSet = false;
    int pendingM = -1;
    int pendingX = -1;
    int64_t countdown = 0;
    bool stolen = false;
};

constexpr int kReleased = 99;

class MidiImporter {
  public:
    MidiImporter(FmEngine& song, const MidiImportSettings& settings, const GmLibrary& library,
                 MidiImportReport& report)
        : m_song(song), m_library(library), m_report(report),
          m_rowsPerBeat(std::clamp(settings.rowsPerQuarterNote, 1, 255)),
          m_patternSize(std::clamp(settings.defaultPatternSize, 1, kMaxRows)),
          m_preserve(settings.preserveUnquantizedNotes)
    {
    }

    void run(const uint8_t* data, size_t size);

  private:
    // ---- Cells and patterns ----
    PatternCell* cell(int64_t absolute, int channel)
    {
        if (absolute < 0)
            return nullptr;
        const int64_t pattern = absolute / m_patternSize;
        if (pattern >= static_cast<int64_t>(m_song.patternCount))
            return nullptr;
        return &cellAt(m_song, static_cast<uint32_t>(pattern),
                       static_cast<uint32_t>(absolute % m_patternSize),
                       static_cast<uint32_t>(channel));
    }
    bool appendPattern()
    {
        if (m_song.patternCount >= static_cast<uint32_t>(kMaxPatterns))
            return false;
        return insertPattern(m_song, static_cast<uint32_t>(m_patternSize), m_song.patternCount) !=
               0;
    }
    void damaged(const char* why)
    {
        if (!m_report.damaged)
            m_report.problem = why;
        m_report.damaged = true;
    }

    // ---- Effects ----
    void placeEffect(int slot, uint8_t letter, int value);
    void addGlobalEffect(uint8_t letter, int value);
    void closeLoop();
    int delayRule(int slot);

    // ---- Voices ----
    int takeSlot(int channel, int note);
    int stealVoice();
    void claimSlot(int slot, int channel);
    template <class F> void forChannelSlots(int channel, F&& f)
    {
        for (int k = 0; k < kChannelCount; ++k)
            if (m_voices[k].midiChannel == channel && m_voices[k].track == m_track)
                f(k);
    }
    void noteOffAt(int slot);
    int64_t lastNoteRow(int column);
    int64_t lastEffectRow(int column, uint8_t letter, int64_t before);
    bool isPercussion(uint8_t instrument) const
    {
        return instrument != kEmpty && m_percussion[instrument];
    }

    // ---- Events ----
    int gmInstrumentFor(int number, bool percussion);
    void placeNote(int channel, int note, int velocity);
    void noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);
    void pitchBend(int channel, int d1, int d2);
    void controller(int channel, int number, int value);
    void runCountdowns();
    bool meta(ByteReader& in);
    bool readTrack(ByteReader& in);
    void readFile(const uint8_t* data, size_t size);

    FmEngine& m_song;
    const GmLibrary& m_library;
    MidiImportReport& m_report;
    const int m_rowsPerBeat;
    const int m_patternSize;
    const bool m_preserve;

    uint32_t m_division = 0;
    int m_trackCount = 0;
    int m_track = 0;
    uint64_t m_tickDivider = 1;
    int m_tempo = 120;
    int64_t m_currentPattern = -1;
    int64_t m_lastCreated = -1;
    double m_position = 0;
    int64_t m_row = 0;
    int64_t m_absolute = 0;
    int64_t m_songEnd = 0;
    int64_t m_loopStart = -1;
    int64_t m_lastMessageRow = 0;
    bool m_xg = false;
    bool m_stop = false; // the pattern limit was reached
    int m_rpnMsb = 127;
    int m_rpnLsb = 127;
    MidiChannelState m_channels[16];
    ImportVoice m_voices[kChannelCount];
    struct CacheEntry {
        int number;
        bool percussion;
        int index;
    };
    std::vector<CacheEntry> m_cache;
    std::bitset<256> m_percussion;                    // instruments made for drum notes
    std::set<int64_t> m_effectRows[2][kChannelCount]; // rows of the M (0) and X (1) effects written
    // Single-track files: the last note row below m_scanRow[k] of column k (-1 none).
    int64_t m_scanRow[kChannelCount] = {};
    int64_t m_lastNoteBelow[kChannelCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                              -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// The last row at or before the current one whose note is not empty, -1 when none. In a
// single-track file time only moves forward and notes are written at the current row or later,
// so the rows before the current one are final: each scan resumes where the previous one ended
// and a file's scans cost one pass over each column.
int64_t MidiImporter::lastNoteRow(int column)
{
    for (int64_t r = m_absolute - 1; r >= m_scanRow[column]; --r)
        if (cell(r, column)->note != kEmpty) {
            m_lastNoteBelow[column] = r;
            break;
        }
    m_scanRow[column] = std::max(m_scanRow[column], m_absolute);
    const PatternCell* here = cell(m_absolute, column);
    return here && here->note != kEmpty ? m_absolute : m_lastNoteBelow[column];
}

// ---- Effects ----

void MidiImporter::placeEffect(int slot, uint8_t letter, int value)
{
    ImportVoice& v = m_voices[slot];
    const int64_t at = m_absolute;
    PatternCell* target = cell(at, slot);
    if (!target)
        return;
    value = std::clamp(value, 0, 255);
    if (letter == 'M' || letter == 'X') {
        int& last = letter == 'M' ? v.lastM : v.lastX;
        if (value == last)
            return;
        last = value;
        // The first volume (pan) of a column with none before it is the channel's initial one.
        bool& initialSet = letter == 'M' ? v.initialVolumeSet : v.initialPanSet;
        if (!initialSet) {
            initialSet = true;
            if (lastEffectRow(slot, letter, at) < 0) {
                if (letter == 'M')
                    m_song.channels[slot].initialVolume = static_cast<uint8_t>(std::min(value, 99));
                else
                    m_song.channels[slot].initialPan = static_cast<uint8_t>(value);
                return;
            }
        }
    }
    // A song-wide effect in the way moves to a free effect column of its row.
    const uint8_t there = target->effect;
    if ((there == 'B' || there == 'C' || there == 'T') && there != letter) {
        const int64_t rowStart = at;
        for (int c = 0; c < kChannelCount; ++c) {
            PatternCell* free = cell(rowStart, c);
            if (free->effect == kEmpty) {
                free->effect = there;
                free->effectValue = target->effectValue;
                break;
            }
        }
        target->effect = kEmpty;
        target->effectValue = kEmpty;
    }
    auto write = [&](int64_t row, uint8_t what, uint8_t amount) {
        PatternCell* c = cell(row, slot);
        c->effect = what;
        c->effectValue = amount;
        if (what == 'M' || what == 'X')
            m_effectRows[what == 'X'][slot].insert(row);
    };
    const auto amount = static_cast<uint8_t>(value);
    if (target->effect == letter || target->effect == kEmpty) {
        write(at, letter, amount);
        return;
    }
    if ((letter == 'D' || letter == 'I') && target->effect == 'M') {
        if (cell(at - 1, slot))
            write(at - 1, 'M', target->effectValue);
        write(at, letter, amount);
        return;
    }
    PatternCell* up = cell(at - 1, slot);
    PatternCell* down = cell(at + 1, slot);
    if (up && (up->effect == kEmpty || up->effect == letter))
        write(at - 1, letter, amount);
    else if (down && down->effect == kEmpty)
        write(at + 1, letter, amount);
    else if (letter == 'M')
        write(at, letter, amount);
}

// The last row before `before` whose cell in `column` holds effect M or X (-1 none). Every M and X
// the importer writes is recorded; rows whose effect was replaced since are dropped on the way.
int64_t MidiImporter::lastEffectRow(int column, uint8_t letter, int64_t before)
{
    std::set<int64_t>& rows = m_effectRows[letter == 'X'][column];
    auto it = rows.lower_bound(before);
    while (it != rows.begin()) {
        --it;
        if (cell(*it, column)->effect == letter)
            return *it;
        it = rows.erase(it);
    }
    return -1;
}

void MidiImporter::addGlobalEffect(uint8_t letter, int value)
{
    int64_t at = m_absolute;
    if (letter == 'B' || letter == 'C')
        at = std::max<int64_t>(at - 1, 0);
    if (!cell(at, 0))
        return;
    int column = kChannelCount - 1;
    for (int c = 0; c < kChannelCount - 1; ++c) {
        const uint8_t e = cell(at, c)->effect;
        if (e == kEmpty || e == letter) {
            column = c;
            break;
        }
    }
    PatternCell* target = cell(at, column);
    target->effect = letter;
    target->effectValue = static_cast<uint8_t>(std::clamp(value, 0, 255));
}

// "B" and "C" naming the loop start, one row before the current position; the loop is closed.
void MidiImporter::closeLoop()
{
    if (m_loopStart < 0)
        return;
    addGlobalEffect('B', static_cast<int>(m_loopStart / m_patternSize));
    addGlobalEffect('C', static_cast<int>(m_loopStart % m_patternSize));
    m_loopStart = -1;
}

// How far between two rows an event fell, in eighths of a row: 0 on the row (nothing is written),
// 1..7 as a "D" effect, 8 when the event belongs to the next row.
int MidiImporter::delayRule(int slot)
{
    const double fraction = m_position - std::floor(m_position);
    if (fraction < 0.0625)
        return 0;
    const int d = roundHalfAwayToInt(fraction * 8);
    if (d >= 8)
        return 8;
    placeEffect(slot, 'D', d);
    return d;
}

// ---- Voices ----

void MidiImporter::claimSlot(int slot, int channel)
{
    m_voices[slot].midiChannel = channel;
    m_voices[slot].track = m_track;
    placeEffect(slot, 'X', m_channels[channel].pan);
    placeEffect(slot, 'M', m_channels[channel].volume);
}

int MidiImporter::takeSlot(int channel, int note)
{
    const MidiChannelState& state = m_channels[channel];
    for (int k = 0; k < kChannelCount; ++k) {
        const ImportVoice& v = m_voices[k];
        if (v.midiChannel == channel && v.track == m_track &&
            (v.note == note + 1 || state.poly == 0))
            return k;
    }
    auto hiHat = [](int n) { return n == 42 || n == 44 || n == 46; };
    for (int k = 0; k < kChannelCount; ++k) {
        const ImportVoice& v = m_voices[k];
        if (v.midiChannel != channel || v.track != m_track)
            continue;
        // The three hi-hats cut each other, as on a drum kit.
        if (v.note == 0 || (channel == 9 && hiHat(note) && hiHat(v.note - 1)))
            return k;
    }
    for (int k = 0; k < kChannelCount; ++k)
        if (m_voices[k].midiChannel == -1) {
            claimSlot(k, channel);
            return k;
        }
    const int k = stealVoice();
    if (k >= 0)
        claimSlot(k, channel);
    return k;
}

int MidiImporter::stealVoice()
{
    int best = -1;
    int64_t bestScore = 0;
    int64_t bestRun = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        int64_t score = 0;
        int64_t run = 0;
        if (m_trackCount <= 1) {
            // A column whose last note still sounds (a melodic note, not a note off) is busy;
            // otherwise the longer it has been quiet, the better.
            const int64_t r = lastNoteRow(k);
            if (r < 0)
                score = m_absolute + 1;
            else {
                const PatternCell* last = cell(r, k);
                score =
                    (last->note < kNoteOff && !isPercussion(last->instrument)) ? 0 : m_absolute - r;
            }
        } else {
            if (m_voices[k].stolen)
                continue;
            // The free run from the current row; busy when it ends in another track's note off.
            int64_t r = m_absolute;
            const PatternCell* c;
            while ((c = cell(r, k)) && c->note == kEmpty)
                ++r;
            run = r - m_absolute;
            if (c && c->note == kNoteOff)
                continue;
            score = run;
            int64_t back = m_absolute - 1;
            while (back >= 0 && cell(back, k)->note == kEmpty)
                --back;
            if (back >= 0) {
                const PatternCell* last = cell(back, k);
                if (last->note == kNoteOff ||
                    (isPercussion(last->instrument) && m_absolute - back > 3))
                    score += 1000;
            }
        }
        if (score > bestScore) {
            bestScore = score;
            best = k;
            bestRun = run;
        }
    }
    if (best < 0 || m_trackCount <= 1)
        return best;

    ImportVoice& v = m_voices[best];
    v.stolen = true;
    v.countdown = bestRun;
    // The volume and pan the column had before the run come back when the countdown ends.
    v.pendingM = m_song.channels[best].initialVolume;
    v.pendingX = m_song.channels[best].initialPan;
    if (const int64_t r = lastEffectRow(best, 'M', m_absolute); r >= 0)
        v.pendingM = cell(r, best)->effectValue;
    if (const int64_t r = lastEffectRow(best, 'X', m_absolute); r >= 0)
        v.pendingX = cell(r, best)->effectValue;
    for (int64_t r = m_absolute; r < m_absolute + bestRun; ++r) {
        PatternCell* c = cell(r, best);
        c->volume = kEmpty;
        if (c->effect != 'T' && c->effect != 'B' && c->effect != 'C') {
            c->effect = kEmpty;
            c->effectValue = kEmpty;
        }
    }
    return best;
}

void MidiImporter::runCountdowns()
{
    const int64_t passed = m_absolute - m_lastMessageRow;
    m_lastMessageRow = m_absolute;
    for (int k = 0; k < kChannelCount; ++k) {
        ImportVoice& v = m_voices[k];
        if (!v.stolen || passed <= 0)
            continue;
        v.countdown -= passed;
        if (v.countdown > 0)
            continue;
        v.stolen = false;
        if (v.pendingX >= 0)
            placeEffect(k, 'X', v.pendingX);
        if (v.pendingM >= 0)
            placeEffect(k, 'M', v.pendingM);
        v.midiChannel = kReleased;
        v.track = kReleased;
        v.note = 0;
    }
}

// A note off at the current row when the cell's note is empty, else at the next row when that is
// empty and exists; the slot is freed.
void MidiImporter::noteOffAt(int slot)
{
    PatternCell* here = cell(m_absolute, slot);
    if (here && here->note == kEmpty)
        here->note = kNoteOff;
    else if (PatternCell* next = cell(m_absolute + 1, slot); next && next->note == kEmpty)
        next->note = kNoteOff;
    m_voices[slot].note = 0;
    m_voices[slot].heldNote = 0;
}

// ---- Events ----

int MidiImporter::gmInstrumentFor(int number, bool percussion)
{
    if (percussion && (number < 24 || number > 87))
        number = 23;
    if (!percussion && (number < 0 || number > 127))
        number = 0;
    for (const CacheEntry& e : m_cache)
        if (e.number == number && e.percussion == percussion)
            return e.index;
    const int count = m_song.instrumentCount;
    if (count >= kMaxInstruments)
        return count - 1;
    const std::string key =
        std::to_string(number) + (percussion && m_xg && number < 35 ? "XG" : "");
    Instrument loaded;
    const bool ok = m_library.loadLibraryInstrument(m_library.gmListValue(percussion, key), loaded);
    if (!setInstrumentCount(m_song, count + 1))
        return count > 0 ? count - 1 : -1;
    if (ok)
        m_song.instruments[count] = loaded;
    else
        setDefaultInstrument(m_song, count);
    const char* name = percussion ? gmDrumName(number, m_xg) : gmProgramName(number);
    Instrument& instrument = m_song.instruments[count];
    std::memset(instrument.name, 0, sizeof instrument.name);
    std::strncpy(instrument.name, name ? name : "", sizeof instrument.name - 1);
    m_percussion[count] = percussion;
    m_cache.push_back({number, percussion, count});
    return count;
}

void MidiImporter::placeNote(int channel, int note, int velocity)
{
    MidiChannelState& state = m_channels[channel];
    int instrument = state.instrument;
    int cellNote = note;
    if (channel == 9) {
        if (state.drumKit == 48 && note >= 41 && note <= 53)
            instrument = gmInstrumentFor(47, false); // the orchestra kit's timpani keep their pitch
        else {
            instrument = gmInstrumentFor(note, true);
            cellNote = 60;
        }
    }
    int slot = takeSlot(channel, note);
    if (slot < 0)
        return;
    if (PatternCell* c = cell(m_absolute, slot); c && c->note < kNoteOff) {
        // The note already on this row stays; the slot now stands for it.
        ImportVoice& marked = m_voices[slot];
        marked.note = c->note + 1;
        marked.midiChannel = channel;
        marked.track = m_track;
        const int second = takeSlot(channel, note);
        if (second < 0 || second == slot)
            return;
        slot = second;
        if (PatternCell* again = cell(m_absolute, slot); again && again->note < kNoteOff)
            return;
    }
    ImportVoice& v = m_voices[slot];
    v.track = m_track;
    v.midiChannel = channel;
    v.note = note + 1;
    v.heldNote = 0;
    if (!cell(m_absolute + 1, slot) && (m_absolute + 1) / m_patternSize > m_lastCreated &&
        appendPattern())
        m_lastCreated = (m_absolute + 1) / m_patternSize;
    if (PatternCell* next = cell(m_absolute + 1, slot); next && next->note == kNoteOff)
        next->note = kEmpty;
    v.velocity = velocity;
    int64_t at = m_absolute;
    if (m_preserve && delayRule(slot) == 8 && cell(m_absolute + 1, slot))
        at = m_absolute + 1;
    PatternCell* target = cell(at, slot);
    if (!target)
        return;
    target->note = static_cast<uint8_t>(cellNote);
    target->volume = static_cast<uint8_t>(std::clamp(
        floorToInt(velocity * 0.7795277309194997 * state.effectiveVolume * 0.010101010101010102), 0,
        99));
    if (!state.legato && instrument >= 0)
        target->instrument = static_cast<uint8_t>(instrument);
    v.lastBendNote = note;
}

void MidiImporter::noteOn(int channel, int note, int velocity)
{
    MidiChannelState& state = m_channels[channel];
    if (!state.notesAccepted)
        return;
    if (velocity == 0) {
        noteOff(channel, note);
        return;
    }
    if (state.instrument < 0 && channel != 9)
        state.instrument = gmInstrumentFor(0, false);
    placeNote(channel, note, velocity);
}

void MidiImporter::noteOff(int channel, int note)
{
    if (channel == 9)
        return;
    int slot = -1;
    for (int k = 0; k < kChannelCount && slot < 0; ++k)
        if (m_voices[k].midiChannel == channel && m_voices[k].track == m_track &&
            m_voices[k].note == note + 1)
            slot = k;
    if (slot < 0)
        return;
    ImportVoice& v = m_voices[slot];
    if (m_channels[channel].sustain) {
        v.heldNote = note + 1;
        return;
    }
    v.note = 0;
    v.heldNote = 0;
    PatternCell* here = cell(m_absolute, slot);
    if (!here)
        return;
    if (here->note == note) {
        // On and off fell on one row: the note keeps that row and stops on the next.
        if (PatternCell* next = cell(m_absolute + 1, slot); next && next->note == kEmpty)
            next->note = kNoteOff;
    } else if (here->note == kEmpty || here->instrument == kEmpty) {
        here->note = kNoteOff;
        if (m_preserve && delayRule(slot) == 8) {
            if (PatternCell* next = cell(m_absolute + 1, slot); next && next->note == kEmpty) {
                here->note = kEmpty;
                next->note = kNoteOff;
            }
        }
    }
}

void MidiImporter::pitchBend(int channel, int d1, int d2)
{
    const int value = d2 * 2 + (d1 >= 64 ? 1 : 0);
    const MidiChannelState& state = m_channels[channel];
    if (state.bendRange < 3) {
        forChannelSlots(channel, [&](int k) { placeEffect(k, 'I', value); });
        return;
    }
    // A wide bend becomes note changes without an instrument, which do not restart the sound.
    forChannelSlots(channel, [&](int k) {
        ImportVoice& v = m_voices[k];
        PatternCell* c = cell(m_absolute, k);
        if (v.note == 0 || !c || c->instrument != kEmpty || c->note == kNoteOff)
            return;
        const int m = std::clamp(
            floorToInt((value - 128) * state.bendRange * 0.0078125 + (v.note - 1) + 0.5), 0, 127);
        if (m == v.lastBendNote)
            return;
        c->note = static_cast<uint8_t>(m);
        v.lastBendNote = m;
        if (m_preserve)
            delayRule(k);
    });
}

void MidiImporter::controller(int channel, int number, int value)
{
    MidiChannelState& state = m_channels[channel];
    switch (number) {
    case 1:
        forChannelSlots(channel, [&](int k) { placeEffect(k, 'H', 0x60 + value / 16); });
        break;
    case 6:
        // Registered parameters 0,0 (bend range) and 0,2 (coarse tuning).
        if (m_rpnMsb == 0 && m_rpnLsb == 0)
            state.bendRange = value;
        else if (m_rpnMsb == 0 && m_rpnLsb == 2)
            m_song.transpose = static_cast<int8_t>(value - 64);
        break;
    case 7:
        state.volume = floorToInt(value * 0.7795277309194997);
        forChannelSlots(channel, [&](int k) { placeEffect(k, 'M', state.volume); });
        break;
    case 8:
    case 10:
        state.pan = value * 2;
        forChannelSlots(channel, [&](int k) { placeEffect(k, 'X', state.pan); });
        break;
    case 11: {
        const int e = floorToInt(state.volume * 0.0101010101010101 * value * 0.7795277309194997);
        if (e == state.effectiveVolume)
            break;
        state.effectiveVolume = e;
        forChannelSlots(channel, [&](int k) {
            if (PatternCell* c = cell(m_absolute, k))
                c->volume = static_cast<uint8_t>(
                    std::clamp(floorToInt(m_voices[k].velocity * e * 0.007874015748031496), 0, 99));
        });
        break;
    }
    case 64:
        state.sustain = value >= 64;
        if (!state.sustain)
            forChannelSlots(channel, [&](int k) {
                if (m_voices[k].heldNote != 0 && m_voices[k].heldNote == m_voices[k].note)
                    noteOffAt(k);
            });
        break;
    case 68:
        state.legato = value >= 64;
        break;
    case 98:
        m_rpnLsb = 127;
        break;
    case 99:
        m_rpnMsb = 127;
        break;
    case 100:
        m_rpnLsb = value;
        break;
    case 101:
        m_rpnMsb = value;
        break;
    case 111:
    case 116:
    case 118:
        m_loopStart = m_absolute;
        break;
    case 117:
    case 119:
        closeLoop();
        break;
    case 120:
    case 123:
        forChannelSlots(channel, [&](int k) {
            if (m_voices[k].note != 0)
                noteOffAt(k);
        });
        break;
    case 121:
        state.poly = 1;
        state.sustain = false;
        break;
    case 122:
        state.notesAccepted = value / 64;
        break;
    case 126:
        state.poly = 0;
        break;
    case 127:
        state.poly = 1;
        break;
    default:
        break;
    }
}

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
            addGlobalEffect('T', bpm);
            m_tempo = bpm;
        }
        break;
    }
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
    const double ticksPerRow = static_cast<double>(m_division) / m_rowsPerBeat;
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
    uint8_t globalVolume;
    {
        EngineLock hold(engine.lock);
        globalVolume = engine.globalVolume;
        song.sampleRate = engine.sampleRate;
    }
    newSong(song);
    setInstrumentCount(song, 0);
    song.rowsPerBeat = static_cast<uint8_t>(std::clamp(settings.rowsPerQuarterNote, 1, 255));
    song.globalVolume = std::min<uint8_t>(globalVolume, 99);
    song.masterGain = 2 * volumeCurve[song.globalVolume];
    song.songTempo = 120;
    song.tempo = 120;
    for (Channel& channel : song.channels)
        channel.initialReverb = 20;

    MidiImporter importer(song, settings, library, out);
    importer.run(data, size);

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
