// Running state of the 24 playback channels and their six operators.
//
// Routing is resolved at instrument load into signal indices, not pointers: each channel keeps its
// operators' outputs, its bus and a constant zero in eight slots, and every operator input names a
// slot. Nothing points into a channel, and the inner loop reads its inputs without branching on the
// algorithm. The per-channel records hold what changes at most per note or effect; the operators'
// running values are kept lane-wise across the channels (OperatorLanes).
#pragma once

#include "engine/instrument.h"
#include "engine/pattern.h"

#include <cstdint>

namespace quorvel {

// Slots of Channel::signals: 0..5 operator outputs, then the bus, then a constant zero.
inline constexpr uint8_t kSignalBus = 6;
inline constexpr uint8_t kSignalZero = 7;
inline constexpr int kSignalCount = 8;

enum EnvelopeStage : int32_t {
    kStageOff = 0,
    kStageDelay = 1,
    kStageAttack = 2,
    kStageHold = 3,
    kStageDecay = 4,
    kStageSustain = 5,
    kStageRelease = 6,
};

// Stage counter value that marks an envelope loop restart: far beyond any delay or hold.
inline constexpr uint32_t kLoopRestartCounter = 99999999;

// The cold part of an operator: settings converted at instrument load and the envelope's stage
// constants. The values the render reads or changes every block live lane-wise in OperatorLanes.
struct ChannelOperator {
    uint8_t modulatorA = kSignalZero; // phase modulation inputs (slots of the channel's signals)
    uint8_t modulatorB = kSignalZero;
    uint8_t mixSource = kSignalZero; // the output this slot adds to the channel mix
    uint8_t busSource = kSignalZero; // operators 1..4: the output this slot adds to the bus
    uint32_t stageCounter = 0;       // blocks counted in the delay and hold stages
    uint32_t delay = 0;              // envelope delay in blocks
    uint32_t startPhase = 0;         // phaseOffset x 65536
    float initialLevel = 0;
    float attackRate = 0;
    float hold = 0; // hold length in blocks
    float decayRate = 0;
    float sustainLevel = 0;
    float releaseFactor = 0;
    float glideTarget = 0;      // increment effect G slides toward
    int8_t mixSourceIndex = -1; // the mixSource byte
    uint8_t multiplier = 0, volume = 0, keyboardCenter = 0, attack = 0, decay = 0, quarterTones = 0;
    int8_t fineTune = 0;
    uint8_t fixedFrequency = 0, envelopeLoop = 0;
    int8_t releasePitch = 0;
    float velocitySensitivity = 0;
    float keyboardLevel = 0;
    uint8_t operatorMuted = 0; // effect K parameter 1: silent, envelope still running
    // Converted at instrument load, so note-on, release and the delay stage's end read the channel
    // only (a channel whose instrument went away can still be released).
    int8_t keyboardAttackScale = 0; // copies of the keyboard scaling bytes
    int8_t keyboardDecayScale = 0;
    int8_t keyboardPitchScale = 0;
    float pitchStartFactor = 1; // pitch envelope at the end of the delay stage
    float pitchStartRate = 0;
    float pitchReleaseTarget = 1; // pitch envelope after note-off
    float pitchReleaseRate = 0;
};

struct Channel {
    float pan = 127;  // 0 left .. 255 right, smoothed toward panTarget
    float volume = 1; // effect M gain
    float panTarget = 127;
    uint8_t initialPan = 127; // song settings
    uint8_t initialVolume = 99;
    uint8_t initialReverb = 0;
    float instrumentVolume = 0;
    float reverbSend = 0;
    uint32_t muted = 0;                   // not synthesised, meter reads 0
    uint8_t feedbackSource = kSignalZero; // slot fed back into operator 1
    float carrierLevel = 0;               // sum of the mixed operators' envelope levels
    float feedback = 0;
    float lfoValue = 0;
    uint32_t lfoPhase = 0;
    uint32_t lfoMask = 0;
    uint32_t lfoIncrement = 0;
    uint32_t lfoTable = 0;
    uint8_t note = 255;    // sounding note after transposition, 255 none
    uint8_t rowNote = 255; // arpeggio base
    float effectTicks = 0;
    int32_t effectStep = 0;
    Instrument* instrument = nullptr; // into FmEngine::instruments; reset whenever that array moves
    uint8_t instrumentIndex = 255;
    float lfoAmount = 0;
    float lfoAttack = 0;
    uint32_t lfoDelayCounter = 0;
    uint32_t lfoDelay = 0;
    int32_t lfoOffset = 0;
    uint8_t effect = 0; // letter of the running per-tick effect, 0 none
    uint8_t effectValue = 0;
    uint8_t noteVolume = 99;
    uint8_t requestedNote = 255;
    int8_t transpose = 0;
    uint32_t active = 0;
    float fadeHeld = 0; // smooth transition from the previous note
    float fadeDecay = 0;
    float fadeWeight = 0;
    float tuning = 0;
    float output = 0; // last mixed sample before pan (meters read it)
    float previousOutput = 0;
    float fadeSlope = 0;
    float pitchBend = 1;
    uint8_t flags = 0; // copies of the loaded instrument's flag bytes
    uint8_t resetEnvelope = 0;
    uint8_t resetPhase = 0;
    // The record of instrumentIndex is converted into this channel as it stands; false makes the
    // next note convert it again (an edited or moved record, a new sample rate, a stop).
    bool instrumentLoaded = false;
    // A note started since the last block was rendered, and a live release waiting for that
    // block: a key tapped between two audio callbacks still sounds.
    bool unheard = false;
    bool releaseWaiting = false;
    // Every envelope of the channel holds its sustain or is off, and carrierLevel and active are
    // the sums they give: nothing moves until a note, a release, an instrument load or a row
    // state clears it, so the vector path's block update leaves the channel's envelopes alone.
    bool settled = false;
    // The routing slots in two words (each slot XOR the zero slot, in three bits), so routings
    // compare at once, and whether the routing is feed-forward: set with the slots when an
    // instrument loads (classifyRouting). The defaults describe the all-zero routing.
    uint64_t routingKey[2] = {};
    uint8_t feedForward = 1;
    ChannelOperator operators[kOperatorCount];
};

// A row holds one value for each of the 24 channels: element [k][c] is operator k of channel c.
template <typename T> using LaneRows = T[kOperatorCount][kChannelCount];

// The hot state of every channel's operators, lane-wise: the one place the render, the block
// update, note-on and the effects keep these values. A row of one operator over the channels is
// contiguous and 32-byte aligned, so the block update and the synthesis work on eight channels
// with one vector operation. Element [k][l] belongs to channel FmEngine::channelOf[l] (column l is
// lane l % 8 of group l / 8; laneOf gives a channel's column). Rows not listed as changed per
// block are written only by note-on and the effects.
struct alignas(32) OperatorLanes {
    LaneRows<uint32_t> phase = {};  // 2^21 units per cycle; bits 10..20 index the table
    LaneRows<int32_t> step = {};    // phase step for every sample of the current block
    LaneRows<float> amplitude = {}; // ramped per sample
    LaneRows<float> amplitudeStep = {};
    // Rows 6 and 7 (the bus and zero slots, which have no envelope) stay 0: the carrier sums of
    // the block update read the row of any slot without a test.
    float envelope[kSignalCount][kChannelCount] = {}; // 0..1
    int32_t envelopeStage[kSignalCount][kChannelCount] = {};
    LaneRows<float> level = {};     // 0..10000: volume, velocity and keyboard scaling
    LaneRows<float> increment = {}; // phase increment of the note, before LFO, pitch envelope, bend
    LaneRows<float> pitchFactor;
    LaneRows<float> pitchRate = {};
    LaneRows<float> pitchTarget;
    LaneRows<float> lfoFm = {};
    LaneRows<float> lfoAm = {};
    LaneRows<int32_t> waveBase = {}; // offset of the operator's table in gWaveTables
    // Operator outputs 0..5, the bus (one sample late) and a constant zero, by slot.
    float signals[kSignalCount][kChannelCount] = {};
    // The routing slots of each channel (modulator inputs, mix and bus sources, feedback) as
    // slot x 8 + lane: the index of the slot's value in a group's slot-major rows.
    LaneRows<int32_t> modulatorA, modulatorB, mixSource;
    int32_t busSource[4][kChannelCount];
    int32_t feedbackSource[kChannelCount];

    OperatorLanes() noexcept
    {
        for (int k = 0; k < kOperatorCount; ++k) {
            for (int c = 0; c < kChannelCount; ++c) {
                pitchFactor[k][c] = 1;
                pitchTarget[k][c] = 1;
            }
        }
        for (int c = 0; c < kChannelCount; ++c)
            setZeroRouting(c);
    }
    void setZeroRouting(int c) noexcept
    {
        const int32_t zero = kSignalZero * 8 + c % 8;
        for (int k = 0; k < kOperatorCount; ++k)
            modulatorA[k][c] = modulatorB[k][c] = mixSource[k][c] = zero;
        for (int k = 0; k < 4; ++k)
            busSource[k][c] = zero;
        feedbackSource[c] = zero;
    }
};

} // namespace quorvel
