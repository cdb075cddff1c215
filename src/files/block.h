// The compressed block shared by song and instrument files, and the files' Adler-32 checksum.
//
// A block is the raw length (2 bytes, 1..65535), the packed length (2 bytes, 1..65535) and the
// packed bytes in the LZ4 block format, without a frame header.
#pragma once

#include "files/byte_reader.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel {

inline constexpr size_t kMaxBlockLength = 65535;

// Compresses length bytes with the high-compression coder at level 9 and appends one block to
// `out`. Returns 1, or 0 (out unchanged) when length is 0 or above 65535, the packed data would not
// fit its length field, compression fails or memory is short.
int writeBlock(const void* data, size_t length, std::vector<uint8_t>& out);

// Reads one block at the reader's position into destination. Fails when a length is missing or 0,
// the packed bytes run past the image, the raw length exceeds capacity, or the data does not decode
// to exactly the raw length. On success `decoded` (when given) receives the raw length. The reader
// moves past every whole block it could delimit, even when decoding fails.
bool readBlock(ByteReader& reader, void* destination, size_t capacity, size_t* decoded = nullptr);

// Adler-32 (RFC 1950): s1 from 1 and s2 from 0, both modulo 65521; the result is s2 << 16 | s1.
uint32_t adler32(const uint8_t* data, size_t size);

} // namespace quorvel
