// The figures a DX7 voice's renders are compared by: levels over time, the release, brightness at
// three notes and the loss at a soft velocity, measured on the engine's renders of a converted
// voice exactly as the reference renders of a DX7-compatible engine were measured. Used by the
// comparison tool (tools/dx7_compare.cpp) and the test that holds the conversion to its figures.
#pragma once

#include "engine/instrument.h"

#include <array>
#include <string>
#include <vector>

namespace quorvel::tools {

// The times (seconds after key-down) of the level figures.
inline constexpr std::array<double, 8> kDx7LevelTimes = {0.01, 0.05, 0.1, 0.25, 0.5, 1, 1.5, 1.99};

struct Dx7Figures {
    std::string name;
    std::array<double, 8> levelDb{}; // 10 ms RMS at each time, dB re the loudest 10 ms
    double noteOffDb = 0;            // the same over 1.990-2.000 s
    double releaseSeconds = -1;      // key-up to 40 dB below the note-off level; -1 = n/a
    double centroid = 0;             // spectral centroid / f0 at notes 60, 36 and 84
    double centroid36 = 0;
    double centroid84 = 0;
    double velocityDropDb = 0; // RMS over 0-0.5 s, velocity 100 against velocity 40
};

// Renders the instrument as the reference was rendered (48 kHz, key-down at 0 s, key-up at 2 s,
// 3.5 s in all; note 60 at velocity 100 and 40, notes 36 and 84 at 100; velocities to note volumes
// by the program's MIDI curve) and measures it.
Dx7Figures measureDx7Instrument(const Instrument& instrument);

struct Dx7Verdict {
    bool brightness = false; // centroid within x1.5
    bool levels = false;     // every level within 6 dB
    bool release = false;    // within x1.5, or n/a in both
    bool velocity = false;   // within 4 dB
    bool pass() const { return brightness && levels && release && velocity; }
};

Dx7Verdict judgeDx7(const Dx7Figures& ours, const Dx7Figures& reference);

// The stored figures: one voice a line, "name|l0 .. l7|noteOff|release|c60 c36 c84|drop".
bool readDx7Figures(const std::string& path, std::vector<Dx7Figures>& out);
std::string formatDx7Figures(const Dx7Figures& figures);

} // namespace quorvel::tools
