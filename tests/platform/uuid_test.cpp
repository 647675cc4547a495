/*
 * Checks the text form of version 4 UUIDs on fixed bytes, where the result is known exactly, and
 * then on random ones.
 */
#include "platform/uuid.hpp"

#include <set>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

TEST(Uuid, FormatSetsVersionAndVariantBits) {
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(format_uuid_v4(zeros), "00000000-0000-4000-8000-000000000000");
  std::array<std::uint8_t, 16> ones;
  ones.fill(0xFF);
  // Byte 6 keeps its low four bits and byte 8 its low six: 0xFF becomes 0x4f and 0xbf.
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  std::array<std::uint8_t, 16> counting{};
  // The bytes run 0x00, 0x11 and so on up to 0xff. Byte 6 goes from 0x66 to 0x46; byte 8 is 0x88,
  // whose top two bits are already 10, so it stays.
  for (std::size_t i = 0; i < counting.size(); ++i) counting[i] = static_cast<std::uint8_t>(i * 0x11);
  EXPECT_EQ(format_uuid_v4(counting), "00112233-4455-4677-8899-aabbccddeeff");
}

TEST(Uuid, RandomValuesAreVersion4AndDistinct) {
  std::set<std::string> seen;
  for (int i = 0; i < 64; ++i) {
    auto id = random_uuid_v4();
    ASSERT_TRUE(id.has_value());
    EXPECT_TRUE(testing::looks_like_uuid_v4(*id)) << *id;
    seen.insert(*id);
  }
  EXPECT_EQ(seen.size(), 64u);
}

}  // namespace
}  // namespace velloquin::platform
