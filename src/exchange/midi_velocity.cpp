#include "exchange/midi_velocity.h"

#include "engine/conversions.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace {

// The engine's volume curve in dB: ((v + 1) / 100)^(ln 10 / 2) for v = 1..98, 0 dB at 99.
double curveDb(int volume)
{
    if (volume >= 99)
        return 0;
    return 20 * 1.151292546497023 * std::log10((volume + 1) / 100.0);
}

// The volume 1..99 whose gain is nearest to `db` (ties keep the softer volume).
int volumeNearestDb(double db)
{
    int best = 1;
    for (int v = 2; v <= 99; ++v)
        if (std::fabs(curveDb(v) - db) < std::fabs(curveDb(best) - db))
            best = v;
    return best;
}

} // namespace

int midiEffectiveVolume(int channelVolume, int expression)
{
    const int cc7 = std::clamp(channelVolume, 0, 127), cc11 = std::clamp(expression, 0, 127);
    // Round to nearest: 127 and 127 give exactly 99.
    return roundToInt(float(cc7 * cc11 * 99.0 / (127.0 * 127.0)));
}

int midiNoteVolume(int velocity, int effectiveVolume)
{
    const double amplitude =
        std::clamp(velocity, 0, 127) / 127.0 * std::clamp(effectiveVolume, 0, 99) / 99.0;
    if (amplitude <= 0)
        return 0;
    // General MIDI's gain of the amplitude fraction a is a^2, 40 log10(a) dB; below the engine's
    // softest volume the note keeps volume 1, so that it is still heard.
    return volumeNearestDb(40 * std::log10(amplitude));
}

int midiVelocityForVolume(int volume)
{
    if (volume <= 0)
        return 1;
    // The velocity whose General MIDI gain is the volume's gain, rounded to nearest.
    const double amplitude = std::pow(10.0, curveDb(std::min(volume, 99)) / 40);
    return std::clamp(roundToInt(float(amplitude * 127)), 1, 127);
}

} // namespace quorvel
