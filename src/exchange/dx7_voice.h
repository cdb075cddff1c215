// A DX7 voice as an instrument record. Every mapping decision is in dx7_voice.cpp, with why.
#pragma once

#include "engine/instrument.h"
#include "exchange/dx7_bank.h"

#include <string>

namespace quorvel {

// The figures the mapping is built on, measured against a DX7-compatible engine's renders of a
// bank with every algorithm (the comparison tool, tools/dx7_compare.cpp, can vary them). Each is
// a property of the DX7's behaviour in this engine's terms, not a free knob of the sound.
struct Dx7Calibration {
    // Engine operator level (of 10000) of a DX7 operator at full output: sets the modulation
    // index every modulator gives, and so the brightness.
    double fullScaleLevel = 2600;
    // Feedback 7's depth relative to the same operator modulating another one; each step below
    // halves it.
    double feedbackAtSeven = 0.5;
    // The DX7's envelope falls by this many dB per second at effective rate 0, twice as fast every
    // 4 effective-rate steps (an effective rate is rate x 41 / 64 plus the rate scaling).
    double decayDbPerSecond = 0.24;
    // ... up to this speed: the fastest rates fall through the whole range in about 16 ms, which
    // the short bursts of the fastest envelopes show.
    double fastestFallDbPerSecond = 6000;
    // A rise through the whole level range at effective rate 0 lasts this long, halving likewise.
    double attackSeconds = 20;
    // The DX7's attack starts this far below its level at once.
    double attackJumpDb = 48;
    // The pitch envelope moves through the whole range (level 0 to 99) in this many seconds at
    // rate 0, twice as fast every 8 rate steps.
    double pitchSweepSeconds = 40;
    // Detune step in cents.
    double detuneCents = 1.0;
    // Loss from velocity 100 to velocity 40 per step of key velocity sensitivity, in dB.
    double velocityDbPerStep = 2.9;
};

// The instrument for a voice: routing, frequencies, envelopes, levels, scalings, LFO, pitch
// envelope, transpose, key syncs and the name. Never fails: what the record cannot hold takes the
// closest value it can.
Instrument convertDx7Voice(const Dx7Voice& voice, const Dx7Calibration& calibration = {});

// What the routing of algorithm `algorithm` (0..31) cannot hold as the DX7 has it, one phrase, or
// "" when it holds it exactly. Shown by `quorvel info` and the bank popup.
std::string dx7RoutingNote(int algorithm);

} // namespace quorvel
