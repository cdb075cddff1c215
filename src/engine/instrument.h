// The 246-byte instrument record: a 60-byte header and six 31-byte operators. Its bytes are stored
// as they stand in song and instrument files, so every offset is part of the file formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvel {

inline constexpr int kOperatorCount = 6;

struct InstrumentOperator {
    uint8_t multiplier = 0;         // ratio 0..40, or coarse frequency 0..255 with fixedFrequency
    uint8_t quarterTones = 0;       // 0..24, adds quarterTones / 24 to the ratio
    int8_t fineTune = 0;            // -100..100, adds fineTune / 2400 to the ratio
    uint8_t volume = 0;             // 0..99
    int8_t mixSource = -1;          // operator added to the channel mix by this slot, -1 none
    int8_t modulatorA = -1;         // operator modulating this one, -1 none
    int8_t modulatorB = -1;         // second modulator, 6 = the channel bus
    uint8_t envDelay = 0;           // 0..70
    uint8_t envInitialLevel = 0;    // 0..99
    uint8_t envAttack = 0;          // 0..99
    uint8_t envHold = 0;            // 0..80
    uint8_t envDecay = 0;           // 0..99
    uint8_t envSustain = 0;         // 0..99
    int8_t envRelease = 0;          // -99..99; negative rises after note-off
    int8_t keyboardLevelScale = 0;  // per semitone from keyboardCenter, in 1/1000
    int8_t keyboardAttackScale = 0; // per semitone, in 0.07 steps
    int8_t keyboardDecayScale = 0;  // per semitone, in 0.07 steps
    int8_t velocitySensitivity = 0; // -99..99
    uint8_t lfoFm = 0;              // LFO pitch depth 0..99
    uint8_t lfoAm = 0;              // LFO amplitude depth 0..99
    uint8_t waveform = 0;           // 0..7
    uint8_t fixedFrequency = 0;     // 1 = the frequency does not follow the note
    uint8_t keyboardCenter = 0;     // centre note of the keyboard scalings
    int8_t keyboardPitchScale = 0;  // "Pitch" keyboard scaling
    int8_t pitchInitial = 0;        // pitch envelope start, -99..99
    uint8_t pitchDecay = 0;         // pitch envelope time 0..99
    int8_t pitchRelease = 0;        // pitch target after note-off, -99..99
    uint8_t pitchReleaseTime = 0;   // 0..99
    uint8_t envelopeLoop = 0;       // 1 = the envelope restarts after the decay
    uint8_t muted = 0;              // nonzero = plays at volume 0, envelope still running
    uint8_t phaseOffset = 0;        // 0..31, start phase in 1/32 of a cycle
};
static_assert(sizeof(InstrumentOperator) == 31);

// Flag bits of Instrument::flags.
inline constexpr uint8_t kFlagResetLfo = 1;
inline constexpr uint8_t kFlagSmoothTransition = 2;
inline constexpr uint8_t kFlagTransposable = 4;

struct Instrument {
    char magic[4] = {'Q', 'R', 'V', 'I'};
    uint8_t reserved = 0;
    uint8_t version = 1;
    char name[24] = {};
    int8_t busSources[4] = {-1, -1, -1, -1}; // operators summed into the channel bus
    uint8_t feedback = 0;                    // 0..99
    uint8_t lfoDelay = 0;                    // 0..99
    uint8_t lfoSpeed = 0;                    // 0..99
    uint8_t lfoAttack = 0;                   // 0..99
    uint8_t lfoWave = 0;                     // 0..19
    uint8_t lfoOffset = 0;                   // 0..31, start phase in 1/32 of a cycle
    uint8_t volume = 0;                      // 0..99
    uint8_t feedbackSource = 0;              // operator fed back into operator 1
    uint8_t resetEnvelope = 0;               // "Reset env."
    int8_t tuning = 0;                       // -100..100
    int8_t transpose = 0;                    // -12..12
    uint8_t resetPhase = 0;                  // "Reset phase"
    uint8_t flags = 0;                       // kFlag* bits
    int8_t temperament[12] = {};             // per pitch class C..B, in 1/100 semitone
    uint8_t controlTarget = 0; // effect K: bits 7..5 operator + 1, bits 4..0 parameter
    InstrumentOperator operators[kOperatorCount];
};
static_assert(sizeof(Instrument) == 246);
static_assert(offsetof(Instrument, busSources) == 30);
static_assert(offsetof(Instrument, temperament) == 47);
static_assert(offsetof(Instrument, operators) == 60);

} // namespace quorvel
