#include "files/byte_reader.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A read that does not fit must change neither the target nor the position: the loaders rely on
// it to stop cleanly at the end of a truncated file.
TEST(ByteReader, ReadsLittleEndianAndRefusesReadsPastTheEnd)
{
    const uint8_t bytes[] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 0xAB};
    ByteReader reader(bytes);
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    ASSERT_TRUE(reader.readU16(u16));
    EXPECT_EQ(u16, 0x1234);
    ASSERT_TRUE(reader.readU32(u32));
    EXPECT_EQ(u32, 0x12345678u);
    EXPECT_EQ(reader.remaining(), 1u);

    u16 = 7;
    u32 = 9;
    uint8_t two[2] = {1, 2};
    EXPECT_FALSE(reader.readU16(u16));
    EXPECT_FALSE(reader.peekU16(u16));
    EXPECT_FALSE(reader.readU32(u32));
    EXPECT_FALSE(reader.readBytes(two, 2));
    EXPECT_FALSE(reader.skip(2));
    EXPECT_EQ(u16, 7);
    EXPECT_EQ(u32, 9u);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(reader.position(), 6u);

    uint8_t last = 0;
    ASSERT_TRUE(reader.readU8(last));
    EXPECT_EQ(last, 0xAB);
    EXPECT_FALSE(reader.readU8(last));
    EXPECT_TRUE(reader.skip(0));
}

TEST(ByteReader, SkipsAndTakesLengthsNearTheLimitsOfSizeT)
{
    const uint8_t bytes[4] = {};
    ByteReader reader(bytes);
    ASSERT_TRUE(reader.skip(1));
    const uint8_t* p = nullptr;
    EXPECT_FALSE(reader.take(SIZE_MAX, p));
    EXPECT_FALSE(reader.skip(SIZE_MAX));
    EXPECT_EQ(p, nullptr);
    ASSERT_TRUE(reader.take(3, p));
    EXPECT_EQ(p, bytes + 1);
}

} // namespace
} // namespace quorvel
