// Whole-file reads and crash-safe whole-file writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel {

// Files larger than this are refused instead of being read into memory: no song, instrument or
// MIDI file comes near it, and a mistaken path must not exhaust memory.
inline constexpr size_t kMaxFileBytes = 64u << 20;

// Reads a regular file whole, never blocking on a FIFO or a device. Empty when it cannot be read;
// `error` then receives the errno value (EFBIG for a file above kMaxFileBytes, EISDIR for a
// folder) or kErrorNotRegularFile; fileErrorText words either for a message.
std::optional<std::vector<uint8_t>> readWholeFile(const std::string& path, int* error = nullptr);

// Replaces the file at `path` (or the file a symbolic link there points to) with `bytes` so that
// it holds either its old or its new content whatever fails: the bytes go to a temporary file in
// the same folder, which is flushed to the disk and then renamed over the target. A replaced file
// keeps its permission bits. Returns false, with the old file intact and no temporary file left,
// when anything fails; `error` then receives the errno value.
bool writeFileAtomically(const std::string& path, std::span<const uint8_t> bytes,
                         int* error = nullptr);

} // namespace quorvel
