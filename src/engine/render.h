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
// Count 0 does nothing; an odd count gets 0 in its last float. Each call starts a new block of 8
// frames, so control values and the sequencer advance at least once per call. The caller holds
// engine.lock for the call and a ScopedDenormalFlush on its thread; nothing here allocates.
void render(FmEngine& engine, float* out, size_t count) noexcept;

// The block renderers: the scalar reference and the vector path across channels. They give the
// same samples to the bit; render uses the fastest one the CPU has.
enum class RenderPath { kScalar, kAvx2 };
bool renderPathAvailable(RenderPath path) noexcept;
RenderPath activeRenderPath() noexcept;
// render through a chosen path (the scalar one when the CPU lacks it): tests and benchmarks.
void renderUsing(FmEngine& engine, float* out, size_t count, RenderPath path) noexcept;

// render into the engine's scratch buffer (made by createEngine) chunk by chunk, converting every
// sample into `buffer` (count x sampleBytes(format) bytes). Allocates nothing. Returns 0, buffer
// untouched, for an unknown format. The caller holds engine.lock.
int renderConverted(FmEngine& engine, void* buffer, size_t count, int format);

// Converts one engine value into `out` (sampleBytes(format) bytes, little-endian).
void convertSample(float x, int format, uint8_t* out) noexcept;
// Converts `count` engine values into `out` (count x sampleBytes(format) bytes), each as
// convertSample does. Returns 0, out untouched, for an unknown format.
int convertSamples(const float* in, size_t count, int format, uint8_t* out) noexcept;

} // namespace quorvel
