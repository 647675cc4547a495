#include "alpha_resampling/triangle_resize.hpp"

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::alpha_resampling {
namespace {

Rgba16Image filled(std::uint32_t w, std::uint32_t h, std::array<std::uint16_t, 4> pixel) {
  Rgba16Image image(w, h);
  for (std::size_t i = 0; i < image.samples.size(); ++i) image.samples[i] = pixel[i % 4];
  return image;
}

// Alpha only, in one row: the other channels follow the same weights.
std::vector<std::uint16_t> alphas(const Rgba16Image& image) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 3; i < image.samples.size(); i += 4) out.push_back(image.samples[i]);
  return out;
}

TEST(TriangleResize, SameSizeComesBackUntouched) {
  Rgba16Image image(3, 2);
  for (std::size_t i = 0; i < image.samples.size(); ++i)
    image.samples[i] = static_cast<std::uint16_t>(i * 999);
  const Rgba16Image copy = image;
  const Rgba16Image out = resize_triangle(std::move(image), 3, 2);
  EXPECT_EQ(out.samples, copy.samples);
}

TEST(TriangleResize, ConstantImagesStayConstantAtEverySize) {
  const std::array<std::uint16_t, 4> pixel{1234, 40000, 0, 65535};
  const std::uint32_t sizes[][4] = {{640, 480, 256, 192}, {7, 5, 64, 64},  {1000, 1, 64, 1}, {1, 1000, 1, 64},
                                    {3, 3, 2, 2},         {97, 13, 5, 41}, {65535, 1, 1, 1}, {2, 2, 4096, 1}};
  for (const auto& s : sizes) {
    const Rgba16Image out = resize_triangle(filled(s[0], s[1], pixel), s[2], s[3]);
    ASSERT_EQ(out.width, s[2]);
    ASSERT_EQ(out.height, s[3]);
    ASSERT_EQ(out.samples.size(), std::size_t{s[2]} * s[3] * 4);
    for (std::size_t i = 0; i < out.samples.size(); ++i) {
      ASSERT_EQ(out.samples[i], pixel[i % 4]) << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3];
    }
  }
}

TEST(TriangleResize, DoublingInterpolatesBetweenNeighbours) {
  Rgba16Image image(2, 1);
  image.samples = {0, 0, 0, 0, 65535, 65535, 65535, 65535};
  const Rgba16Image out = resize_triangle(std::move(image), 4, 1);
  // Target centres at 0.25, 0.75, 1.25 and 1.75 source pixels; the edges hold their sample.
  EXPECT_EQ(alphas(out), (std::vector<std::uint16_t>{0, 16384, 49151, 65535}));
}

TEST(TriangleResize, HalvingAveragesUnderAWidenedTriangle) {
  Rgba16Image image(4, 1);
  image.samples = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 70, 0, 0, 0, 70};
  const Rgba16Image out = resize_triangle(std::move(image), 2, 1);
  // Target 0 centred at 1.0 weighs source 0, 1, 2 as 0.75, 0.75, 0.25: 70 / 7 = 10.
  EXPECT_EQ(alphas(out), (std::vector<std::uint16_t>{10, 60}));
}

TEST(TriangleResize, ColumnsAreResizedLikeRows) {
  Rgba16Image row(4, 1), column(1, 4);
  row.samples = column.samples = {0, 0, 0, 1000, 0, 0, 0, 2000, 0, 0, 0, 9000, 0, 0, 0, 300};
  EXPECT_EQ(alphas(resize_triangle(std::move(row), 3, 1)), alphas(resize_triangle(std::move(column), 1, 3)));
}

// The column pass weighs whole rows, many samples at a time, and the row pass one pixel's taps at a time:
// two ways of doing the same sums. An image resized down its columns must be the transpose of its
// transpose resized along its rows, for rows long and short, whole blocks of samples and remainders, and
// rows that are partly 0.
TEST(TriangleResize, ColumnPassesSumAsRowPassesDo) {
  std::mt19937 random(5);
  const std::uint32_t sizes[][3] = {{61, 320, 191}, {4, 97, 13}, {5, 13, 97}, {33, 300, 17}, {130, 41, 40}};
  for (const auto& s : sizes) {
    const std::uint32_t width = s[0], height = s[1], target = s[2];
    Rgba16Image image(width, height);
    for (std::size_t i = 0; i < image.samples.size(); ++i) {
      // A transparent left part in every other row, so that the computed spans differ row by row.
      const std::size_t x = i / 4 % width, y = i / 4 / width;
      image.samples[i] = (y % 2 == 0 && x < width / 3) ? 0 : static_cast<std::uint16_t>(random() % 65536);
    }
    Rgba16Image transposed(height, width);
    for (std::uint32_t y = 0; y < height; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          transposed.samples[(std::size_t{x} * height + y) * 4 + c] =
              image.samples[(std::size_t{y} * width + x) * 4 + c];
        }
      }
    }
    const Rgba16Image down = resize_triangle(std::move(image), width, target);
    const Rgba16Image across = resize_triangle(std::move(transposed), target, width);
    for (std::uint32_t y = 0; y < target; ++y) {
      for (std::uint32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 4; ++c) {
          ASSERT_EQ(down.samples[(std::size_t{y} * width + x) * 4 + c],
                    across.samples[(std::size_t{x} * target + y) * 4 + c])
              << width << "x" << height << " -> " << target << " rows, at " << x << "," << y;
        }
      }
    }
  }
}

TEST(TriangleResize, ColourNeverExceedsAlphaAndTransparencyAddsNothing) {
  std::mt19937 random(7);
  Rgba16Image image(37, 23);
  for (std::size_t i = 0; i < image.samples.size(); i += 4) {
    // Every third pixel fully transparent, the others premultiplied.
    const std::uint16_t a = i % 12 == 0 ? 0 : static_cast<std::uint16_t>(random() % 65536);
    for (int c = 0; c < 3; ++c)
      image.samples[i + c] = a == 0 ? 0 : static_cast<std::uint16_t>(random() % (a + 1u));
    image.samples[i + 3] = a;
  }
  for (const auto& size : {std::pair{11u, 50u}, std::pair{80u, 9u}, std::pair{5u, 5u}}) {
    const Rgba16Image out = resize_triangle(Rgba16Image(image), size.first, size.second);
    for (std::size_t i = 0; i < out.samples.size(); i += 4) {
      for (int c = 0; c < 3; ++c) ASSERT_LE(out.samples[i + c], out.samples[i + 3]);
    }
  }
}

// Every pass's weights sum to exactly 65,536, so adding a constant to every sample adds it to every result,
// rounding included. With 1 added, no sample is 0 and every target sample is computed in full; so a sparse
// image (content in a few patches, single pixels at the edges) must resize to exactly the dense result
// less 1, wherever its transparent parts let the resampler skip work.
TEST(TriangleResize, TransparentRegionsResizeExactlyLikeDenseOnes) {
  std::mt19937 random(11);
  const std::uint32_t sizes[][4] = {{414, 244, 256, 151}, {97, 13, 5, 41}, {20, 30, 41, 7},
                                    {64, 64, 63, 65},     {5, 300, 9, 17}, {300, 5, 17, 9}};
  for (const auto& s : sizes) {
    Rgba16Image sparse(s[0], s[1]);
    auto put = [&](std::uint32_t x, std::uint32_t y) {
      std::uint16_t* p = sparse.samples.data() + (std::size_t{y} * s[0] + x) * 4;
      for (int c = 0; c < 4; ++c) p[c] = static_cast<std::uint16_t>(random() % 65535);
    };
    // A patch, a lone pixel in each corner and one that sets only a colour sample.
    for (std::uint32_t y = s[1] / 3; y < s[1] / 2 + 1; ++y) {
      for (std::uint32_t x = s[0] / 4; x < s[0] / 2 + 1; ++x) put(x, y);
    }
    put(0, 0), put(s[0] - 1, 0), put(0, s[1] - 1), put(s[0] - 1, s[1] - 1);
    sparse.samples[(std::size_t{s[1] / 2} * s[0] + s[0] - 2) * 4 + 1] = 777;

    Rgba16Image dense = sparse;
    for (std::uint16_t& sample : dense.samples) sample = static_cast<std::uint16_t>(sample + 1);
    const Rgba16Image from_sparse = resize_triangle(std::move(sparse), s[2], s[3]);
    const Rgba16Image from_dense = resize_triangle(std::move(dense), s[2], s[3]);
    ASSERT_EQ(from_sparse.samples.size(), from_dense.samples.size());
    for (std::size_t i = 0; i < from_sparse.samples.size(); ++i) {
      ASSERT_EQ(from_sparse.samples[i] + 1, from_dense.samples[i])
          << s[0] << "x" << s[1] << " -> " << s[2] << "x" << s[3] << " at sample " << i;
    }
  }
}


// Rows outside the content band are taken as 0 without being asked for: the result is the whole image's,
// whether the band is at an edge, in the middle, a single row or empty, shrunk or enlarged either way
// first, and whichever rows the window held before (content rows come back after zero rows are skipped).
TEST(TriangleResize, RowsOutsideTheContentBandAreZerosNeverRead) {
  struct Case {
    std::uint32_t width, height, target_width, target_height, first, end;
  };
  const Case cases[] = {{428, 320, 256, 191, 90, 234}, {428, 320, 256, 191, 0, 320}, {97, 300, 13, 17, 150, 151},
                        {400, 100, 50, 90, 0, 20},     {40, 30, 300, 200, 5, 29},   {64, 64, 63, 65, 63, 64},
                        {30, 40, 17, 40, 10, 12},      {30, 40, 30, 9, 0, 0}};
  std::mt19937 random(13);
  for (const Case& c : cases) {
    Rgba16Image whole(c.width, c.height);
    const std::size_t samples = std::size_t{c.width} * 4;
    for (std::uint32_t y = c.first; y < c.end; ++y) {
      for (std::size_t s = 0; s < samples; ++s) whole.samples[y * samples + s] = random() % 65536;
    }
    const Rgba16Image expected = resize_triangle(Rgba16Image(whole), c.target_width, c.target_height);
    std::vector<std::uint32_t> asked;
    std::vector<std::uint16_t> got;
    resize_triangle_rows(
        c.width, c.height, c.target_width, c.target_height,
        [&](std::uint32_t y, std::uint16_t* row) {
          asked.push_back(y);
          std::copy_n(whole.samples.data() + y * samples, samples, row);
        },
        [&](std::uint32_t, const std::uint16_t* row) {
          got.insert(got.end(), row, row + std::size_t{c.target_width} * 4);
        },
        SourceRows{c.first, c.end});
    const std::string name = std::to_string(c.width) + "x" + std::to_string(c.height) + " -> " +
                             std::to_string(c.target_width) + "x" + std::to_string(c.target_height) +
                             " rows " + std::to_string(c.first) + "-" + std::to_string(c.end);
    for (std::uint32_t y : asked) ASSERT_TRUE(y >= c.first && y < c.end) << name << " asked for row " << y;
    EXPECT_TRUE(std::is_sorted(asked.begin(), asked.end())) << name;
    ASSERT_EQ(got.size(), expected.samples.size()) << name;
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], expected.samples[i]) << name << " sample " << i;
  }
}

}  // namespace
}  // namespace velloquin::alpha_resampling
