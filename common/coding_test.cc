/*
 * Pins the byte order by looking at single bytes of the buffer, then checks that signed and
 * unsigned reads of the same bytes agree in two's complement.
 */
#include "common/coding.h"

#include <gtest/gtest.h>

namespace qelmo {
namespace {

TEST(CodingTest, Fixed16IsLittleEndian) {
  char buf[2];
  EncodeFixed16(buf, 0x1954);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x54);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0x19);
  EXPECT_EQ(DecodeFixed16(buf), 0x1954);
  EncodeFixedInt16(buf, -2);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0xFE);
  EXPECT_EQ(static_cast<unsigned char>(buf[1]), 0xFF);
  EXPECT_EQ(DecodeFixedInt16(buf), -2);
  EXPECT_EQ(DecodeFixed16(buf), 0xFFFE);
  // Low byte first, these bytes are 0x8000, the smallest 16-bit value.
  const char high[2] = {'\x00', '\x80'};
  EXPECT_EQ(DecodeFixedInt16(high), -32768);
}

TEST(CodingTest, Fixed32IsLittleEndian) {
  char buf[4];
  EncodeFixed32(buf, 0x12345678u);
  EXPECT_EQ(static_cast<unsigned char>(buf[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(buf[3]), 0x12);
  EXPECT_EQ(DecodeFixed32(buf), 0x12345678u);
  EncodeFixedInt32(buf, -300);
  EXPECT_EQ(DecodeFixedInt32(buf), -300);
  // 4294967296 - 300 = 4294966996, which is 0xFFFFFED4.
  EXPECT_EQ(DecodeFixed32(buf), 0xFFFFFED4u);
  // Only the last byte lacks its top bit, giving 0x7FFFFFFF, the largest positive value.
  const char bytes[4] = {'\xFF', '\xFF', '\xFF', '\x7F'};
  EXPECT_EQ(DecodeFixedInt32(bytes), 2147483647);
}

}  // namespace
}  // namespace qelmo
