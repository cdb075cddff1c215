// What a listener compares between two renderings of the same note: brightness, the shape of the
// envelope, loudness, DC, energy near the top of the band and the response to velocity. Used by
// the library measuring tool (against a General MIDI reference when one is installed) and by the
// resource tests that hold a few patches to their bounds.
#pragma once

#include <string>
#include <vector>

namespace quorvel::tools {

// A mono rendering at a known rate, with the frame where the key was let go.
struct Sound {
    std::vector<float> samples; // full scale = 1
    int rate = 48000;
    int releaseFrame = 0;
};

struct SoundMeasures {
    float centroidHz = 0;      // spectral centroid over the first half second of sound
    float attackSeconds = 0;   // onset to 90 % of the loudest 5 ms window
    float releaseSeconds = 0;  // key up until 40 dB below the level at key up (or below the floor)
    float level05Db = 0;       // level at 0.5 s after the onset, relative to the loudest window
    float level15Db = 0;       // the same at 1.5 s
    float onsetDb = 0;         // the first 50 ms of sound against the loudest 50 ms: how it swells
    float loudnessDb = 0;      // loudest 100 ms window, high-passed at 80 Hz, re full scale
    float dcRatio = 0;         // |mean| / RMS over the sounding part
    float highEnergy = 0;      // fraction of the energy above 16 kHz
    float onsetStep = 0;       // largest sample step in the first 2 ms, relative to the peak
    float earlyPeakRatio = 0;  // peak of the first 2 ms against the peak of the 20 ms after them
    float halfPeakSeconds = 0; // onset until the sound first reaches half its peak
    bool silent = true;
};

SoundMeasures measureSound(const Sound& sound);

// How a held note's level moves, as a listener sorts sounds: one that swells in (its first 50 ms
// well under its loudest), one that holds (still near its top 1.5 s in) and one that dies away.
enum class EnvelopeClass { Swell, Held, Decay };
EnvelopeClass envelopeClass(const SoundMeasures& m);
// Whether `m` belongs to `wanted`, with 3 dB of slack on the boundaries so that a sound lying on
// one is not judged by a fraction of a decibel.
bool fitsEnvelopeClass(const SoundMeasures& m, EnvelopeClass wanted);
char envelopeClassLetter(EnvelopeClass c);
EnvelopeClass envelopeClassOfLetter(char letter);

// A click: the first 2 ms peak above everything of the 20 ms after them, or the sound reaching
// half its peak within half a millisecond, both a sign of a carrier starting at full level.
bool startsWithClick(const SoundMeasures& m);

// Integrated loudness of a stereo rendering at 48 kHz (interleaved, full scale = `fullScale`), in
// LUFS: K-weighted, 400 ms blocks every 100 ms, gated at -70 LUFS and 10 LU under the ungated
// mean, as broadcast loudness meters measure a programme.
float integratedLufs(const std::vector<float>& interleaved, float fullScale);

// Reads a 16-bit, 24-bit, 32-bit or float WAVE file into a mono sound; false when it can't.
bool readWaveMono(const std::string& path, Sound& sound);

} // namespace quorvel::tools
