#include "image_decode/box_reduce.hpp"

#include <random>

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

// The definition, sample by sample in 64 bits: the weighted sum over the source area under each target
// pixel, divided by that area and rounded to nearest.
template <class Sample>
std::vector<Sample> reference(const std::vector<Sample>& in, std::uint32_t sw, std::uint32_t sh,
                              unsigned channels, std::uint32_t tw, std::uint32_t th) {
  auto overlap = [](std::uint64_t t, std::uint64_t i, std::uint64_t source,
                    std::uint64_t target) -> std::uint64_t {
    const std::uint64_t lo = std::max(t * source, i * target),
                        hi = std::min((t + 1) * source, (i + 1) * target);
    return hi > lo ? hi - lo : 0;
  };
  std::vector<Sample> out(std::size_t{tw} * th * channels);
  for (std::uint32_t ty = 0; ty < th; ++ty) {
    for (std::uint32_t tx = 0; tx < tw; ++tx) {
      for (unsigned c = 0; c < channels; ++c) {
        std::uint64_t sum = 0;
        for (std::uint32_t y = static_cast<std::uint32_t>(std::uint64_t{ty} * sh / th);
             y < sh && std::uint64_t{y} * th < (ty + 1ull) * sh; ++y) {
          const std::uint64_t wy = overlap(ty, y, sh, th);
          for (std::uint32_t x = static_cast<std::uint32_t>(std::uint64_t{tx} * sw / tw);
               x < sw && std::uint64_t{x} * tw < (tx + 1ull) * sw; ++x) {
            sum += in[(std::size_t{y} * sw + x) * channels + c] * wy * overlap(tx, x, sw, tw);
          }
        }
        const std::uint64_t area = std::uint64_t{sw} * sh;
        out[(std::size_t{ty} * tw + tx) * channels + c] = static_cast<Sample>((sum + area / 2) / area);
      }
    }
  }
  return out;
}

// Random images of every layout, reduced and enlarged to sizes that do and do not divide theirs, among them
// 16-bit ones large enough that their sums need 64 bits: sample for sample the definition.
TEST(BoxReduce, EverySampleIsTheDefinitionsRoundedMean) {
  std::mt19937 random(3);
  struct Case {
    ColorType color;
    std::uint32_t sw, sh, tw, th;
  };
  const Case cases[] = {
      {ColorType::rgba8, 512, 512, 180, 180},
      {ColorType::rgb8, 301, 97, 240, 77},
      // Whole factors, common factors of the weights, and 8-bit sums too large for 16 bits.
      {ColorType::rgb8, 960, 540, 240, 135},
      {ColorType::grey_alpha8, 514, 300, 257, 1},
      {ColorType::rgba8, 3, 257, 1, 1},
      {ColorType::rgba8, 3, 258, 1, 1},
      {ColorType::grey8, 1000, 999, 7, 3},
      {ColorType::grey8, 7, 5, 240, 180},
      {ColorType::grey_alpha8, 64, 3, 13, 1},
      {ColorType::rgba16, 300, 300, 101, 99},
      {ColorType::grey16, 1, 1, 3, 2},
      {ColorType::rgb16, 17, 400, 9, 180},
      {ColorType::grey_alpha16, 260, 260, 240, 240},
  };
  for (const Case& c : cases) {
    DecodedImage image = make_decoded_image(c.sw, c.sh, c.color);
    for (auto& v : image.samples8) v = static_cast<std::uint8_t>(random());
    for (auto& v : image.samples16) v = static_cast<std::uint16_t>(random());
    const DecodedImage out = reduce_box(image, c.tw, c.th);
    const unsigned channels = channel_count(c.color);
    if (is_16_bit(c.color)) {
      EXPECT_EQ(out.samples16,
                reference(std::vector<std::uint16_t>(image.samples16.begin(), image.samples16.end()), c.sw,
                          c.sh, channels, c.tw, c.th))
          << c.sw << "x" << c.sh;
    } else {
      EXPECT_EQ(out.samples8,
                reference(std::vector<std::uint8_t>(image.samples8.begin(), image.samples8.end()), c.sw, c.sh,
                          channels, c.tw, c.th))
          << c.sw << "x" << c.sh;
    }
  }
}

// The largest sums of each way of adding up 8-bit columns: white stays white, however many rows a target
// row takes.
TEST(BoxReduce, WhiteStaysWhiteAtTheLargestColumnSums) {
  for (std::uint32_t rows : {256u, 257u, 258u, 514u, 1000u}) {
    DecodedImage white = make_decoded_image(5, rows, ColorType::rgb8);
    std::fill(white.samples8.begin(), white.samples8.end(), std::uint8_t{255});
    const DecodedImage out = reduce_box(white, 2, 1);
    EXPECT_EQ(out.samples8, std::vector<std::uint8_t>(6, 255)) << rows << " rows";
  }
}

}  // namespace
}  // namespace velloquin::image_decode
