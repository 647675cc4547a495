#include "image_decode/box_reduce.hpp"

#include <gtest/gtest.h>

namespace velloquin::image_decode {
namespace {

TEST(BoxReduce, AveragesTheAreaUnderEachTargetPixel) {
  DecodedImage grey = make_decoded_image(4, 2, ColorType::grey8);
  grey.samples8 = {0, 10, 100, 101, 20, 30, 200, 255};
  // 4 x 2 to 2 x 1: means of 2 x 2 blocks, rounded to nearest.
  EXPECT_EQ(reduce_box(grey, 2, 1).samples8, (std::vector<std::uint8_t>{15, 164}));
  // 4 x 2 to 3 x 1: each target column covers 4/3 source columns.
  // Column 0: (3 * (0 + 20) + 1 * (10 + 30)) / 8 = 12.5, rounded up to 13.
  EXPECT_EQ(reduce_box(grey, 3, 1).samples8, (std::vector<std::uint8_t>{13, 85, 171}));
}

TEST(BoxReduce, EnlargesAndKeepsTheLayout) {
  DecodedImage one = make_decoded_image(1, 1, ColorType::rgba16);
  one.samples16 = {1, 0x8000, 0xFFFF, 7};
  const DecodedImage big = reduce_box(one, 240, 180);
  EXPECT_EQ(big.color, ColorType::rgba16);
  ASSERT_EQ(big.samples16.size(), std::size_t{240} * 180 * 4);
  for (std::size_t i = 0; i < big.samples16.size(); i += 4) {
    ASSERT_EQ(big.samples16[i + 1], 0x8000);
    ASSERT_EQ(big.samples16[i + 3], 7);
  }
  DecodedImage two = make_decoded_image(2, 1, ColorType::grey_alpha8);
  two.samples8 = {0, 255, 100, 0};
  // 2 to 3: the middle pixel straddles both sources equally.
  EXPECT_EQ(reduce_box(two, 3, 1).samples8, (std::vector<std::uint8_t>{0, 255, 50, 128, 100, 0}));
}

}  // namespace
}  // namespace velloquin::image_decode
