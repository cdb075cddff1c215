/*
 * Checks the checksum and the length-prefixed LZ4 blocks. A block is a 16-bit raw length, a 16-bit
 * packed length, both little-endian, and then the packed bytes. The tests send data through
 * writeBlock and back through readBlock, check that writeBlock appends nothing when it refuses,
 * and feed readBlock hand-made or altered blocks that it must reject without touching the decoded
 * length.
 */
#include "files/block.h"

#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <string>

namespace quorvel {
namespace {

std::vector<uint8_t> randomBytes(size_t n, uint32_t seed)
{
    // The C++ standard fixes the output of mt19937, so a seed gives the same bytes on every
    // platform.
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Reference values from zlib's adler32; the long inputs cross the 5552-byte runs between modulos.
TEST(Adler32, MatchesReferenceValues)
{
    const std::string wiki = "Wikipedia";
    EXPECT_EQ(adler32(reinterpret_cast<const uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
    EXPECT_EQ(adler32(nullptr, 0), 1u);
    // Bytes of 0xFF make the sums grow fastest, so a modulo taken too late would show here. The
    // low half of the result is (1 + 255 * 100000) mod 65521 = 12332 = 0x302C.
    const std::vector<uint8_t> ones(100000, 0xFF);
    EXPECT_EQ(adler32(ones.data(), ones.size()), 0x149A302Cu);
    std::vector<uint8_t> ramp(256000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<uint8_t>(i);
    EXPECT_EQ(adler32(ramp.data(), ramp.size()), 0xA73B292Fu);
}

TEST(Block, RoundTripsCompressibleAndRandomDataUpToTheLengthLimit)
{
    // 62730 bytes: the array of 255 instruments, the largest block a song holds.
    for (size_t length : {size_t(1), size_t(240), size_t(30720), size_t(62730), kMaxBlockLength}) {
        for (bool random : {false, true}) {
            if (random && length == kMaxBlockLength)
                continue; // cannot fit, see below
            const std::vector<uint8_t> data =
                random ? randomBytes(length, uint32_t(length)) : std::vector<uint8_t>(length, 255);
            std::vector<uint8_t> file = {0xAA}; // a block is appended after what is there
            ASSERT_EQ(writeBlock(data.data(), data.size(), file), 1) << length;
            EXPECT_EQ(file[0], 0xAA);
            EXPECT_EQ(file[1] | (file[2] << 8), int(length));
            // The 5 bytes taken off are the 0xAA in front and the block's own 4-byte header.
            EXPECT_EQ(size_t(file[3] | (file[4] << 8)), file.size() - 5);

            ByteReader reader(file);
            ASSERT_TRUE(reader.skip(1));
            // Three bytes more than needed, filled with a marker, so that a write past the raw
            // length can be seen below.
            std::vector<uint8_t> back(length + 3, 0x11);
            size_t decoded = 0;
            ASSERT_TRUE(readBlock(reader, back.data(), back.size(), &decoded)) << length;
            EXPECT_EQ(decoded, length);
            EXPECT_EQ(reader.remaining(), 0u);
            EXPECT_TRUE(std::equal(data.begin(), data.end(), back.begin()));
            EXPECT_EQ(back[length], 0x11); // nothing written past the raw length
        }
    }
}

TEST(Block, WriteRefusesLengthsTheHeaderCannotHold)
{
    // Equal bytes pack very well, so only the raw length, one over the limit, can be the reason
    // for the refusal.
    std::vector<uint8_t> data(kMaxBlockLength + 1, 1);
    std::vector<uint8_t> file;
    EXPECT_EQ(writeBlock(data.data(), 0, file), 0);
    EXPECT_EQ(writeBlock(data.data(), data.size(), file), 0);
    // Incompressible data of the largest raw length packs to more than the packed length holds.
    const std::vector<uint8_t> noise = randomBytes(kMaxBlockLength, 3);
    EXPECT_EQ(writeBlock(noise.data(), noise.size(), file), 0);
    EXPECT_TRUE(file.empty());
}

struct BadBlock {
    const char* name;
    std::vector<uint8_t> bytes;
    // Size of the destination buffer handed to readBlock, not of the block.
    size_t capacity;
};

std::vector<uint8_t> blockOf(size_t length)
{
    const std::vector<uint8_t> data = randomBytes(length, 7);
    std::vector<uint8_t> file;
    writeBlock(data.data(), data.size(), file);
    return file;
}

// Changes only the raw length in the header, so the packed bytes stay valid and disagree with it
// by as much as the caller chooses.
std::vector<uint8_t> withRawLength(std::vector<uint8_t> block, uint16_t raw)
{
    block[0] = uint8_t(raw);
    block[1] = uint8_t(raw >> 8);
    return block;
}

class BlockRefused : public ::testing::TestWithParam<BadBlock> {};

// None of these may write outside the destination or report success (ASan watches the first).
TEST_P(BlockRefused, WithoutReadingOrWritingOutOfBounds)
{
    const BadBlock& c = GetParam();
    std::vector<uint8_t> destination(c.capacity);
    ByteReader reader(c.bytes);
    // An arbitrary marker: it must still be there after the refusal.
    size_t decoded = 12345;
    EXPECT_FALSE(readBlock(reader, destination.data(), destination.size(), &decoded)) << c.name;
    EXPECT_EQ(decoded, 12345u) << c.name;
}

// Most cases break one field of the header. In the last one the header is consistent but the data
// is not: the token 0xF0 announces a literal length that continues in the next bytes, each 0xFF
// says that another follows, and the input ends there.
INSTANTIATE_TEST_SUITE_P(
    Damage, BlockRefused,
    ::testing::Values(
        BadBlock{"no header", {0x10}, 16}, BadBlock{"no packed length", {0x10, 0x00, 0x05}, 16},
        BadBlock{"raw length 0", {0x00, 0x00, 0x01, 0x00, 0x00}, 16},
        BadBlock{"packed length 0", {0x10, 0x00, 0x00, 0x00}, 16},
        BadBlock{"packed bytes beyond the file", {0x10, 0x00, 0x09, 0x00, 0x10, 0x00}, 16},
        BadBlock{"raw length beyond the destination", blockOf(241), 240},
        BadBlock{"decodes to fewer bytes than its raw length", withRawLength(blockOf(100), 101),
                 240},
        BadBlock{"decodes to more bytes than its raw length", withRawLength(blockOf(100), 99), 240},
        BadBlock{"not LZ4 data", {0x10, 0x00, 0x03, 0x00, 0xF0, 0xFF, 0xFF}, 16}),
    [](const auto& testInfo) {
        // GoogleTest accepts only letters, digits and underscores in a test name, so "raw length
        // 0" becomes "raw_length_0". Names must stay unique after this replacement.
        std::string name = testInfo.param.name;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace quorvel
