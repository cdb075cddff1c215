// The render call of the rendering threads, and conversion of its output to sample formats.
#pragma once

#include "engine/fm_engine.h"

#include <cstddef>
#include <cstdint>

namespace quorvel {

// Sample format codes (low six bits) and the 32-bit container flag.
enum SampleFormat : int {
    kFormat8 = 0,
    kFormat16 = 1,
    kFormat24 = 2,
    kFormat32 = 3,
    kFormatFloat = 4,
    kFormatContainer32 = 64,
};

// Bytes one sample takes in a format (with the flag: 4 for every integer code).
int sampleBytes(int format);

// Writes count interleaved stereo floats (left, right) in engine units (32768 full scale).
// The caller holds engine.lock for the call; nothing here allocates.
void render(FmEngine& engine, float* out, size_t count) noexcept;

// render into the engine's scratch buffer, then convert every sample into `buffer`. The scratch
// grows only when a call asks for more samples than any call before (never on the audio thread
// after the first callback of a stream). Returns 0 (buffer untouched) when memory fails.
int renderConverted(FmEngine& engine, void* buffer, size_t count, int format);

// Converts one engine value into `out` (sampleBytes(format) bytes, little-endian).
void convertSample(float x, int format, uint8_t* out) noexcept;

} // namespace quorvel
