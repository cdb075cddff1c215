// Listening to a patch with the real engine: render notes of one instrument and measure what a
// listener would check (level over time, loudness, pitch, clicks). Used by the library report
// tool and by the resource tests.
#pragma once

#include "engine/instrument.h"

#include <vector>

namespace quorvel::tools {

inline constexpr int kAuditionRate = 48000;

struct Take {
    std::vector<float> left, right; // engine units, 32768 = full scale
    int releaseFrame = 0;           // first frame after the note-off
    float expectedHz = 0;           // the engine's pitch of the first note
};

// Plays `notes` together (one channel each) at note volume `volume`, holds them `holdSeconds`,
// releases them and renders `tailSeconds` more, at the engine's default song volume.
Take renderPatch(const Instrument& instrument, const std::vector<int>& notes, int volume,
                 float holdSeconds, float tailSeconds);

// Peak of |sample| over both sides.
float peakOf(const Take& take);
// RMS level in dB (re 32768) of the mono sum over [from, to) frames.
float rmsDb(const Take& take, int from, int to);
// Loudness: the loudest window of the mono sum, high-passed at 80 Hz so that the weight of deep
// bass matches what one hears, in dB re 32768. 100 ms suits notes; drums, whose hits are over in a
// few tens of milliseconds, are compared over 10 ms.
float loudnessDb(const Take& take, float windowSeconds = 0.1f);
// Frequency of the strongest spectral peak within +-50 cents of `hz`, over [from, to), searched
// in 0.25-cent steps on a Hann window; 0 when the window is silent.
float peakFrequencyNear(const Take& take, float hz, int from, int to);
// Level (dB) of the fundamental relative to the strongest of the first ten harmonics below 8 kHz.
float peakLevelRelative(const Take& take, float hz, int from, int to);
// Largest sample-to-sample step of the mono sum over [from, to).
float maxStep(const Take& take, int from, int to);

// Cents between two frequencies.
float cents(float hz, float reference);

} // namespace quorvel::tools
