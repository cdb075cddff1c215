#include "engine/tables.h"

#include <cmath>
#include <mutex>

namespace quorvel {

float gEngineTable[456] = {};
float gWaveTables[kWaveCount * kWaveLength] = {};
uint32_t gLfoMaskTable[kLfoWaveCount] = {};
uint32_t gLfoWaveTable[kLfoWaveCount] = {};

namespace {

using Real = long double; // the tables are computed in extended precision, stored as floats
constexpr Real kPi = 3.141592653589793238462643383279502884L;

void buildTimeAndVolume()
{
    float* time = gEngineTable;
    float* linear = gEngineTable + 100;
    float* curve = gEngineTable + 200;

    // Times grow by 10% a step from 1e-5; the last four entries are fixed coefficients.
    double factor = static_cast<double>(0.00001f);
    time[0] = 0;
    for (int v = 1; v <= 95; ++v) {
        time[v] = static_cast<float>(factor);
        factor *= 1.1;
    }
    time[96] = 0.1f;
    time[97] = 0.2f;
    time[98] = 0.5f;
    time[99] = 1.0f;

    // The volume curve is ((v + 1) / 100)^(ln 10 / 2): about -1.15 dB per 1% of the setting.
    curve[0] = 0;
    linear[0] = 0;
    for (int v = 1; v <= 98; ++v) {
        const Real gain = std::pow(10.0L, -0.5L * std::log(100.0L / (v + 1)));
        curve[v] = static_cast<float>(gain);
        linear[v] = static_cast<float>(gain * v * 0.01L);
    }
    curve[99] = 1.0f;
    linear[99] = 1.0f;
    for (int i = 300; i < 456; ++i)
        gEngineTable[i] = 0;
}

void buildWaves()
{
    constexpr Real n = kWaveLength;
    for (int i = 0; i < kWaveLength; ++i) {
        const Real x = 2 * kPi * i / n;
        float* w = gWaveTables;

        w[0 * kWaveLength + i] = static_cast<float>(std::sin(x));

        // Tables 1 and 2: a clipped sine shaped by a soft window, both scaled to a peak of 1.
        const Real a = (i + 1024) / n;
        const Real p1 = (1 - 2 * std::acos(0.8L * std::sin(2 * kPi * 0.25L * (2 * a - 1))) / kPi) *
                        (2 * std::atan(5 * std::sin(kPi * a)) / kPi);
        w[1 * kWaveLength + i] =
            static_cast<float>(((p1 + 1) * 0.5L - 0.5L) * 2.5L * 2.152064906277573L);
        const Real p2 = (1 - 2 * std::acos(0.95L * std::sin(2 * kPi * 0.25L * (2 * a - 1))) / kPi) *
                        (2 * std::atan(20 * std::sin(kPi * a)) / kPi);
        w[2 * kWaveLength + i] =
            static_cast<float>(((p2 + 1) * 0.5L - 0.5L) * 2 * 1.5385349147420877L);

        w[3 * kWaveLength + i] = static_cast<float>((1 - 2 * std::acos(0.99L * std::sin(x)) / kPi) *
                                                    1.0990303255437728L);
        w[4 * kWaveLength + i] =
            static_cast<float>(2 / kPi * std::atan(10 * std::sin(x)) * 0.7L * 1.5253575438082687L);

        // Tables 5 and 6 are silent in their second half: a whole cycle, then a positive half-wave.
        w[5 * kWaveLength + i] = i < 1024 ? static_cast<float>(std::sin(2 * kPi * i / 1024)) : 0.0f;
        w[6 * kWaveLength + i] = i < 1024 ? static_cast<float>(std::sin(kPi * i / 1024)) : 0.0f;
    }

    // Noise from a linear congruential generator, centred on -1..1 (15 bits scaled by 2 / 32767) so
    // it carries no DC offset into the mix or into the LFO's pitch.
    uint32_t s = 0;
    for (int i = 0; i < kWaveLength; ++i) {
        s = s * 214013u + 2531011u;
        const Real v = static_cast<Real>((s >> 16) & 0x7FFF) * 6.103701895199438e-05L - 1.0L;
        gWaveTables[7 * kWaveLength + i] = static_cast<float>(v);
    }
}

void buildLfo()
{
    // LFO shapes 8..19 read the sine through a mask of phase bits: stepped and folded variants.
    static constexpr uint32_t kMasks[12] = {0x1E0000, 0x1DF800, 0x1BF800, 0x17F800,
                                            0x110000, 0x80000,  0xC0000,  0xFF800,
                                            0xF0000,  0xE0000,  0x7F800,  0x140000};
    for (int i = 0; i < kLfoWaveCount; ++i) {
        gLfoMaskTable[i] = i < 8 ? 0x1FF800u : kMasks[i - 8];
        gLfoWaveTable[i] = i < 8 ? static_cast<uint32_t>(i) : 0u;
    }
}

} // namespace

void buildTables()
{
    // Every engine shares the tables; they are written once, before any engine exists.
    static std::once_flag once;
    std::call_once(once, [] {
        buildTimeAndVolume();
        buildWaves();
        buildLfo();
    });
}

} // namespace quorvel
