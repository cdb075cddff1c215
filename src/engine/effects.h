// Pattern effects A..Y: the row part run when a row starts and the per-tick part of running
// effects.
#pragma once

#include "engine/fm_engine.h"

namespace quorvel {

// What a MIDI file can carry of an effect.
enum class EffectMidi : uint8_t { None, PitchBend, ChannelVolume, Pan, Tempo };

// One effect of the pattern's effect column: everything that describes it outside the code that
// runs it (the editor's list and popup, the MIDI export).
struct EffectInfo {
    char letter;
    const char* name; // "A - Arpeggio"
    // Two values, each 0..15, as the high and low nibbles (vibrato and tremolo: speed, depth).
    bool twoValues;
    int maximum; // of the (first) value
    EffectMidi midi;
};

// Every effect, in letter order (L, O and U have none).
inline constexpr EffectInfo kEffects[] = {
    {'A', "A - Arpeggio", false, 255, EffectMidi::None},
    {'B', "B - Pattern jump", false, 255, EffectMidi::None},
    {'C', "C - Row jump", false, 255, EffectMidi::None},
    {'D', "D - Delay", false, 255, EffectMidi::None},
    {'E', "E - Portamento up", false, 255, EffectMidi::None},
    {'F', "F - Portamento down", false, 255, EffectMidi::None},
    {'G', "G - Glissando", false, 255, EffectMidi::None},
    {'H', "H - Vibrato", true, 15, EffectMidi::None},
    {'I', "I - Pitch bend", false, 255, EffectMidi::PitchBend},
    {'J', "J - Tremolo", true, 15, EffectMidi::None},
    {'K', "K - Instrument control", false, 255, EffectMidi::None},
    {'M', "M - Channel volume", false, 255, EffectMidi::ChannelVolume},
    {'N', "N - Channel volume slide", false, 255, EffectMidi::None},
    {'P', "P - Panning slide", false, 255, EffectMidi::None},
    {'Q', "Q - Retrigger note", false, 8, EffectMidi::None},
    {'R', "R - Channel reverb", false, 255, EffectMidi::None},
    {'S', "S - Global reverb params", false, 255, EffectMidi::None},
    {'T', "T - Tempo", false, 255, EffectMidi::Tempo},
    {'V', "V - Global volume", false, 255, EffectMidi::None},
    {'W', "W - Global volume slide", false, 255, EffectMidi::None},
    {'X', "X - Channel panning", false, 255, EffectMidi::Pan},
    {'Y', "Y - Sync marker", false, 255, EffectMidi::None},
};
inline constexpr int kEffectCount = static_cast<int>(sizeof(kEffects) / sizeof(kEffects[0]));

// The effect of a letter, null for letters without one.
const EffectInfo* effectInfo(uint8_t letter);
// Display names of the effects ("A - Arpeggio" ...), null for letters without an effect.
const char* effectName(uint8_t letter);
// Names of effect K's targets: instrument parameters and operator parameters.
extern const char* const kInstrumentControlNames[];
extern const int kInstrumentControlCount;
extern const char* const kOperatorControlNames[];
extern const int kOperatorControlCount;

// The row part of a cell's effect, run by the sequencer right after the cell's note; effects that
// act over time set the channel's `effect` so applyTickEffect runs them on every tick of the row.
// V sets the master gain (2 x volumeCurve[min(v, 99)]). K's operator parameter Muted silences the
// operator on this channel for v > 0 (its envelope runs on) and restores the instrument's operator
// volume for v = 0; a muted operator ignores K's operator volume until it is unmuted.
void applyRowEffect(FmEngine& engine, int channel, const PatternCell& cell) noexcept;
void applyTickEffect(FmEngine& engine, int channel) noexcept;

} // namespace quorvel
