#include "image_encode/export_png.hpp"

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "image_decode/validated_image.hpp"
#include "image_encode/png_row_filter.hpp"
#include "support/test_images.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::RgbaImage;

// Transparent around a noisy, graded sprite: rows where each of the five filters wins.
RgbaImage sprite(std::uint32_t w, std::uint32_t h, unsigned seed) {
  RgbaImage image(w, h);
  std::mt19937 random(seed);
  for (std::uint32_t y = h / 4; y < h - h / 4; ++y) {
    for (std::uint32_t x = w / 5; x < w - w / 5; ++x) {
      std::uint8_t* p = image.pixels.data() + (std::size_t{y} * w + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 3 + (y % 7 == 0 ? random() % 256 : 0));
      p[1] = static_cast<std::uint8_t>(y * 5);
      p[2] = static_cast<std::uint8_t>((x * y) >> 3);
      p[3] = static_cast<std::uint8_t>(y % 3 == 0 ? 255 : random() % 256);
    }
  }
  return image;
}

RgbaImage decode_rgba(const std::vector<std::uint8_t>& png) {
  auto decoded =
      image_decode::decode_encoded_image(png, image_decode::ImageFormat::png, ErrorCode::internal, "decode");
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : *decoded.error().detail);
  if (!decoded) return {};
  EXPECT_EQ(decoded->color, image_decode::ColorType::rgba8);
  return image_decode::to_rgba8(std::move(*decoded));
}

TEST(ExportPng, RoundTripsExactlyAsRgba8) {
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {64u, 64u}, {257u, 131u}}) {
    const RgbaImage image = sprite(w, h, w * 31 + h);
    auto png = encode_export_png(image);
    ASSERT_TRUE(png) << png.error();
    const RgbaImage back = decode_rgba(*png);
    EXPECT_EQ(back.width, w);
    EXPECT_EQ(back.height, h);
    EXPECT_EQ(back.pixels, image.pixels) << w << "x" << h;
  }
}

// The file made of bands of `band_rows` rows, encoded last band first to show that nothing flows from one
// band to the next.
void banded_png(const RgbaImage& image, std::uint32_t band_rows, std::vector<std::uint8_t>& png) {
  png = export_png_head(image.width, image.height);
  std::uint32_t adler = 1;
  std::vector<PngBand> bands;
  std::vector<std::uint32_t> firsts;
  for (std::uint32_t first = 0; first < image.height; first += band_rows) firsts.push_back(first);
  bands.resize(firsts.size());
  for (std::size_t k = firsts.size(); k-- > 0;) {
    const std::uint32_t rows = std::min(band_rows, image.height - firsts[k]);
    auto band = encode_export_png_band(image, firsts[k], rows, k + 1 == firsts.size());
    ASSERT_TRUE(band) << band.error();
    bands[k] = std::move(*band);
  }
  for (const PngBand& band : bands) {
    png.insert(png.end(), band.bytes.begin(), band.bytes.end());
    adler = combine_band_adler(adler, band.adler, band.length);
  }
  const std::vector<std::uint8_t> tail = export_png_tail(adler);
  png.insert(png.end(), tail.begin(), tail.end());
}

TEST(ExportPng, BandsEncodedApartMakeOneStream) {
  const RgbaImage image = sprite(300, 97, 5);
  for (std::uint32_t band_rows : {1u, 10u, 96u, 97u}) {
    std::vector<std::uint8_t> png;
    ASSERT_NO_FATAL_FAILURE(banded_png(image, band_rows, png));
    EXPECT_EQ(decode_rgba(png).pixels, image.pixels) << band_rows;
  }
}

// libspng, a decoder that shares nothing with ours, reads every file the export writes, whole or in bands,
// as 8-bit RGBA with exactly the encoded samples.
TEST(ExportPng, AnIndependentDecoderReadsTheSameSamples) {
  for (auto [w, h] : {std::pair{1u, 1u}, {3u, 2u}, {64u, 64u}, {257u, 131u}, {300u, 97u}}) {
    const RgbaImage image = sprite(w, h, w * 17 + h);
    auto whole = encode_export_png(image);
    ASSERT_TRUE(whole) << whole.error();
    std::vector<std::vector<std::uint8_t>> files{*whole};
    for (std::uint32_t band_rows : {1u, 7u, h}) {
      ASSERT_NO_FATAL_FAILURE(banded_png(image, band_rows, files.emplace_back()));
    }
    for (const std::vector<std::uint8_t>& file : files) {
      const test_images::SpngImage read = test_images::spng_decode(file);
      EXPECT_EQ(read.width, w);
      EXPECT_EQ(read.height, h);
      EXPECT_EQ(read.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
      EXPECT_EQ(read.bit_depth, 8);
      EXPECT_EQ(read.rgba, image.pixels) << w << "x" << h;
    }
  }
}

TEST(ExportPng, RefusesImagesItCannotDescribe) {
  EXPECT_FALSE(encode_export_png(RgbaImage{}));
  RgbaImage short_buffer(4, 4);
  short_buffer.pixels.pop_back();
  EXPECT_EQ(encode_export_png(short_buffer).error(),
            "PNG encoding failed: the pixel buffer does not match the image size");
  EXPECT_FALSE(encode_export_png_band(RgbaImage(4, 4), 3, 2, true));
}

// The choice of filter: each row picks the one with the smallest sum of absolute signed bytes.
TEST(PngRowFilter, PicksTheCheapestFilter) {
  struct Case {
    std::vector<std::uint8_t> row;
    std::vector<std::uint8_t> previous;
    PngFilter expected;
  };
  const std::vector<std::uint8_t> ramp{10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30};
  // Transparent under opaque pixels, then the same pixels as above: the transparent part costs nothing
  // unfiltered or predicted from the left, and much predicted from above.
  std::vector<std::uint8_t> under_opaque(32, 0), opaque_above(32, 200);
  std::fill(under_opaque.begin() + 16, under_opaque.end(), 10);
  std::fill(opaque_above.begin() + 16, opaque_above.end(), 10);
  const Case cases[] = {
      {std::vector<std::uint8_t>(12, 0), {}, PngFilter::none},
      {ramp, {}, PngFilter::sub},
      {ramp, ramp, PngFilter::up},
      {{100, 100, 100, 100, 100, 100, 100, 100}, {100, 100, 100, 100, 100, 100, 100, 100}, PngFilter::up},
      {under_opaque, opaque_above, PngFilter::sub},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> out(c.row.size() + 1), scratch(c.row.size() * 4);
    filter_row_adaptive(c.row, c.previous, out, scratch);
    EXPECT_EQ(out[0], static_cast<std::uint8_t>(c.expected));
  }
}

// Every row, with and without one above, filtered byte for byte as PNG's own definitions give it, with the
// cheapest filter and ties to the lower type: rows of runs, noise, small steps and zeros, where each filter
// wins somewhere, rows of equal costs, and rows that are transparent but for a few pixels, as a sheet's
// rows are across a row of cells, with pixels above and left of the transparent parts.
TEST(PngRowFilter, MatchesThePngDefinitionsByteForByte) {
  auto reference = [](const std::vector<std::uint8_t>& row, const std::vector<std::uint8_t>& previous) {
    const std::size_t n = row.size();
    std::vector<std::uint8_t> best;
    std::uint32_t best_cost = 0;
    for (std::uint8_t type = 0; type < 5; ++type) {
      std::vector<std::uint8_t> line{type};
      std::uint32_t line_cost = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const int a = i >= 4 ? row[i - 4] : 0;
        const int b = previous.empty() ? 0 : previous[i];
        const int c = i >= 4 && !previous.empty() ? previous[i - 4] : 0;
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : (pb <= pc ? b : c)};
        const auto value = static_cast<std::uint8_t>(row[i] - predicted[type]);
        line.push_back(value);
        line_cost += static_cast<std::uint32_t>(std::abs(static_cast<int>(static_cast<std::int8_t>(value))));
      }
      if (type == 0 || line_cost < best_cost) best = line, best_cost = line_cost;
    }
    return best;
  };
  std::mt19937 random(5);
  for (int trial = 0; trial < 500; ++trial) {
    // Short rows, and rows of many 16-byte blocks with every tail after them.
    const std::size_t n = 4 * (1 + random() % (trial < 200 ? 40 : 300));
    std::vector<std::uint8_t> row(n), previous(n);
    for (std::size_t i = 0; i < n; ++i) {
      switch (trial % 5) {
        case 0:
          row[i] = static_cast<std::uint8_t>(random()), previous[i] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          row[i] = static_cast<std::uint8_t>(i / 8 * 3),
          previous[i] = static_cast<std::uint8_t>(i / 8 * 3 + random() % 3);
          break;
        case 2:
          row[i] = static_cast<std::uint8_t>(random() % 2 ? 0 : 255), previous[i] = row[i];
          break;
        case 3:
          row[i] = static_cast<std::uint8_t>(random() % 5),
          previous[i] = static_cast<std::uint8_t>(random() % 5);
          break;
        default: {
          // Runs of a few pixels between transparent ones, darker to the left and lighter above, so that
          // the average of the two predicts them: where a run ends, only the pixel left of the transparent
          // ones is not zero.
          const bool in_run = (i / 4 + trial) % 23 < 6;
          row[i] = in_run ? static_cast<std::uint8_t>(i / 4 * 2 + 40) : 0;
          previous[i] = in_run ? static_cast<std::uint8_t>(i / 4 * 2 + 42) : 0;
          break;
        }
      }
    }
    for (const bool first : {false, true}) {
      const std::vector<std::uint8_t> above = first ? std::vector<std::uint8_t>{} : previous;
      std::vector<std::uint8_t> out(n + 1), scratch(n * 4);
      filter_row_adaptive(row, above, out, scratch);
      ASSERT_EQ(out, reference(row, above)) << "trial " << trial << (first ? ", first row" : "");
    }
  }
  // A transparent stretch from a 64-byte boundary on, after a ramp that the average of the pixels left and
  // above predicts best: where the stretch begins, only the pixel left of it is not zero.
  std::vector<std::uint8_t> ramp_row(128, 0), ramp_above(128, 0);
  for (std::size_t p = 0; p < 16; ++p) {
    for (std::size_t k = 0; k < 4; ++k) {
      ramp_row[4 * p + k] = static_cast<std::uint8_t>(4 * p + 2);
      if (p < 15) ramp_above[4 * p + k] = static_cast<std::uint8_t>(p == 0 ? 4 : 4 * p + 6);
    }
  }
  std::vector<std::uint8_t> out(ramp_row.size() + 1), scratch(ramp_row.size() * 4);
  filter_row_adaptive(ramp_row, ramp_above, out, scratch);
  EXPECT_EQ(out[0], static_cast<std::uint8_t>(PngFilter::average));
  EXPECT_EQ(out, reference(ramp_row, ramp_above));
}

}  // namespace
}  // namespace velloquin::image_encode
