// The instrument file (.qrvi): "QRVI", 0, the format version 1, then bytes 6..245 of the
// instrument record as one compressed block. There is no checksum.
#pragma once

#include "engine/fm_engine.h"
#include "engine/voice.h"
#include "files/load_result.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// Writes instrument `index` through a temporary file. Returns 1, or 0 when the index is not below
// instrumentCount or the file cannot be written (an existing file is then left as it was).
[[nodiscard]] int saveInstrument(FmEngine& engine, const std::string& path, int index);
[[nodiscard]] int saveInstrumentToBytes(FmEngine& engine, int index, std::vector<uint8_t>& out);

// Loads a file image (see readWholeFile) into slot `index`, growing the array with default
// instruments when the slot lies beyond it. kLoadOk; kLoadNewerVersion for a version of 2 or more;
// kLoadDamaged when the header or the block is broken; kLoadNoSlot for an index outside 0..254
// (kMaxInstruments) or when the array cannot grow. The file is decoded first: on any failure the
// array and the record are exactly as before. The magic is not examined. Call without the engine
// lock.
[[nodiscard]] int loadInstrument(FmEngine& engine, std::span<const uint8_t> data, int index);

} // namespace quorvel
