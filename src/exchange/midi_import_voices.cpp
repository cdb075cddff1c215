// The MIDI importer's cells and effects, voice allocator, and note and controller events.
#include "engine/conversions.h"
#include "engine/song.h"
#include "engine/tables.h"
#include "engine/voice.h"
#include "exchange/gm_names.h"
#include "exchange/midi_import_state.h"
#include "exchange/midi_velocity.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace quorvel::midiimport {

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

void MidiImporter::placeImportEffect(int slot, uint8_t letter, int value)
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

void MidiImporter::addGlobalImportEffect(uint8_t letter, int value)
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
    addGlobalImportEffect('B', static_cast<int>(m_loopStart / m_patternSize));
    addGlobalImportEffect('C', static_cast<int>(m_loopStart % m_patternSize));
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
    placeImportEffect(slot, 'D', d);
    return d;
}

// ---- Voices ----

void MidiImporter::claimSlot(int slot, int channel)
{
    m_voices[slot].midiChannel = channel;
    m_voices[slot].track = m_track;
    m_voices[slot].drumNote = -1;
    placeImportEffect(slot, 'X', m_channels[channel].pan);
    placeImportEffect(slot, 'M', m_channels[channel].volume);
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
    const int k = stealImportVoice();
    if (k >= 0)
        claimSlot(k, channel);
    return k;
}

bool MidiImporter::holdsNoteThisRow(int slot)
{
    const PatternCell* c = cell(m_absolute, slot);
    return c && c->note < kNoteOff;
}

float drumRingSeconds(int note)
{
    switch (note) {
    case 49: // crash cymbals and the Chinese cymbal
    case 52:
    case 57:
        return 2.0f;
    case 51: // rides and the ride bell
    case 53:
    case 59:
    case 81: // open triangle
        return 1.2f;
    case 55: // splash
    case 58: // vibraslap
        return 1.0f;
    case 41: // toms, the low ones longest
    case 46: // the open hi-hat, which a hi-hat chokes first
        return 0.8f;
    case 43:
        return 0.7f;
    case 45:
    case 47:
        return 0.6f;
    case 48:
    case 50:
    case 66:
    case 72:
    case 74:
        return 0.5f;
    case 42: // closed and pedal hi-hats
    case 44:
    case 37:
    case 62:
    case 69:
    case 70:
    case 75:
    case 76:
    case 77:
        return 0.15f;
    default:
        return 0.35f;
    }
}

int64_t MidiImporter::drumRingRows(int note) const
{
    const double rowsPerSecond = double(std::max(m_tempo, 1)) * m_rowsPerBeat / 60.0;
    // Whole rows, rounded up: a ring that ends within a row keeps the row.
    return std::max<int64_t>(1, roundToInt64(std::ceil(drumRingSeconds(note) * rowsPerSecond)));
}

// Whether the drum last struck in `slot` still rings at the current row.
bool MidiImporter::drumRings(int slot) const
{
    const ImportVoice& v = m_voices[slot];
    return v.drumNote >= 0 && m_absolute - v.drumRow < drumRingRows(v.drumNote);
}

// The drum note an instrument made for a drum stands for, -1 for others.
int MidiImporter::drumNoteOfInstrument(uint8_t instrument) const
{
    for (const CacheEntry& e : m_cache)
        if (e.percussion && e.index == instrument)
            return e.number;
    return -1;
}

// Drums ring out by themselves, a crash for seconds after its note off, so a column stays the
// drum's until it has decayed: only the same drum again, or a hi-hat choking the hi-hat that
// rings, takes a ringing column, as on a kit. A hit never goes into a column that already has a
// note on this row, so two hits in one row both sound. When every column is taken, the quietest
// ringing drum is cut rather than the newest.
int MidiImporter::takeDrumSlot(int note)
{
    auto hiHat = [](int n) { return n == 42 || n == 44 || n == 46; };
    auto ours = [&](int k) {
        return m_voices[k].midiChannel == 9 && m_voices[k].track == m_track && !holdsNoteThisRow(k);
    };
    for (int k = 0; k < kChannelCount; ++k) {
        const ImportVoice& v = m_voices[k];
        if (ours(k) && drumRings(k) && (v.drumNote == note || (hiHat(note) && hiHat(v.drumNote))))
            return k;
    }
    // A drum column whose sound has died, the one struck longest ago.
    int best = -1;
    int64_t bestRow = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        if (!ours(k) || drumRings(k))
            continue;
        const int64_t last = m_voices[k].drumNote >= 0 ? m_voices[k].drumRow : lastNoteRow(k);
        if (best < 0 || last < bestRow) {
            best = k;
            bestRow = last;
        }
    }
    if (best >= 0)
        return best;
    for (int k = 0; k < kChannelCount; ++k)
        if (m_voices[k].midiChannel == -1) {
            claimSlot(k, 9);
            return k;
        }
    // Every column is taken: the ringing drum that has fallen quietest (its cell volume less what
    // it has decayed, 20 dB over its ring) gives way.
    float quietest = 0;
    for (int k = 0; k < kChannelCount; ++k) {
        if (!ours(k))
            continue;
        const ImportVoice& v = m_voices[k];
        const float decayed =
            20.f * float(m_absolute - v.drumRow) / float(drumRingRows(v.drumNote));
        const float level =
            20.f * std::log10(std::max(volumeCurve[std::clamp(v.drumVolume, 0, 99)], 1e-5f)) -
            decayed;
        if (best < 0 || level < quietest) {
            best = k;
            quietest = level;
        }
    }
    if (best >= 0)
        return best;
    const int k = stealImportVoice();
    if (k >= 0)
        claimSlot(k, 9);
    return k;
}

int MidiImporter::stealImportVoice()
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
                const int drum =
                    isPercussion(last->instrument) ? drumNoteOfInstrument(last->instrument) : -1;
                if (last->note < kNoteOff && drum < 0)
                    score = 0;
                else if (drum >= 0 && m_absolute - r < drumRingRows(drum))
                    score = 1; // a drum still ringing: only when nothing else is free
                else
                    score = 2 + m_absolute - r;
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
                const int drum =
                    isPercussion(last->instrument) ? drumNoteOfInstrument(last->instrument) : -1;
                if (last->note == kNoteOff ||
                    (drum >= 0 && m_absolute - back >= drumRingRows(drum)))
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
            placeImportEffect(k, 'X', v.pendingX);
        if (v.pendingM >= 0)
            placeImportEffect(k, 'M', v.pendingM);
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
    int slot = channel == 9 ? takeDrumSlot(note) : takeSlot(channel, note);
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
    target->volume = static_cast<uint8_t>(midiNoteVolume(velocity, state.effectiveVolume));
    if (channel == 9) {
        v.drumNote = note;
        v.drumRow = at;
        v.drumVolume = target->volume;
    }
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
    if (channel == 9) {
        // The drum sounds on to its natural end; only its column is given back.
        for (int k = 0; k < kChannelCount; ++k)
            if (m_voices[k].midiChannel == 9 && m_voices[k].track == m_track &&
                m_voices[k].note == note + 1) {
                m_voices[k].note = 0;
                break;
            }
        return;
    }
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
        forChannelSlots(channel, [&](int k) { placeImportEffect(k, 'I', value); });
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
        forChannelSlots(channel, [&](int k) { placeImportEffect(k, 'H', 0x60 + value / 16); });
        break;
    case 6:
        // Registered parameters 0,0 (bend range) and 0,2 (coarse tuning).
        if (m_rpnMsb == 0 && m_rpnLsb == 0)
            state.bendRange = value;
        else if (m_rpnMsb == 0 && m_rpnLsb == 2)
            m_song.transpose = static_cast<int8_t>(value - 64);
        break;
    case 7:
        // Channel volume follows General MIDI's curve through the M effect's volume curve.
        state.volume = midiNoteVolume(value, 99);
        forChannelSlots(channel, [&](int k) { placeImportEffect(k, 'M', state.volume); });
        break;
    case 8:
    case 10:
        state.pan = value * 2;
        forChannelSlots(channel, [&](int k) { placeImportEffect(k, 'X', state.pan); });
        break;
    case 11: {
        // Expression scales the notes' volumes; channel volume already acts through M, so it is
        // not applied a second time here.
        const int e = midiEffectiveVolume(127, value);
        if (e == state.effectiveVolume)
            break;
        state.effectiveVolume = e;
        forChannelSlots(channel, [&](int k) {
            if (PatternCell* c = cell(m_absolute, k))
                c->volume = static_cast<uint8_t>(midiNoteVolume(m_voices[k].velocity, e));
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

} // namespace quorvel::midiimport
