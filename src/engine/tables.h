// The global lookup tables shared by every engine, built once by createEngine.
#pragma once

#include <cstdint>

namespace quorvel {

inline constexpr int kWaveLength = 2048;
inline constexpr int kWaveCount = 8;
inline constexpr int kLfoWaveCount = 20;

// One 456-entry table in three sections; entries 300..455 stay 0 so that an unclamped setting of
// 100..255 read through volumeCurve gives 0.
extern float gEngineTable[456];
inline const float* const timeTable = gEngineTable;          // [0..99]
inline const float* const linearVolume = gEngineTable + 100; // [0..99]
inline const float* const volumeCurve = gEngineTable + 200;  // [0..99], 0 beyond up to 255

extern float gWaveTables[kWaveCount * kWaveLength];
extern uint32_t gLfoMaskTable[kLfoWaveCount];
extern uint32_t gLfoWaveTable[kLfoWaveCount];

inline const float* waveTable(int n)
{
    return gWaveTables + (n & 7) * kWaveLength;
}

// Byte-indexed reads: unsigned bytes index 0..255 from the section start; signed bytes are taken
// as the section index they name, so no byte can leave the table.
inline float timeAt(uint8_t v)
{
    return timeTable[v];
}
inline float volumeAt(uint8_t v)
{
    return volumeCurve[v];
}
inline float linearAt(uint8_t v)
{
    return linearVolume[v];
}

void buildTables();

} // namespace quorvel
