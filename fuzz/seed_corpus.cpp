// The seed corpora of the fuzz targets, made with the real libraries; fuzz/write_seed_corpus builds and
// runs it. Each seed is one of the layouts a target must handle, a few hundred bytes at most, so that the
// fuzzer starts from every branch instead of finding each by chance.

#include <cstdlib>
#include <filesystem>

#include <zlib.h>

#include <gtest/gtest.h>

#include "support/test_images.hpp"

namespace velloquin::test_images {
namespace {

Bytes gradient(std::uint32_t w, std::uint32_t h, unsigned channels) {
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (unsigned c = 0; c < channels; ++c)
        out.push_back(static_cast<std::uint8_t>(x * 29 + y * 13 + c * 71));
    }
  }
  return out;
}

std::filesystem::path corpus(const char* target) {
  const char* root = std::getenv("VELLOQUIN_CORPUS_DIR");
  EXPECT_NE(root, nullptr);
  const std::filesystem::path out = std::filesystem::path(root != nullptr ? root : ".") / target;
  std::filesystem::create_directories(out);
  return out;
}

void expect_small(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_LT(std::filesystem::file_size(entry.path()), 2048u) << entry.path();
  }
}

// Files of every colour type and depth the decoders read, and the JPEG and WebP forms.
TEST(SeedCorpus, ImageDecode) {
  const std::filesystem::path out = corpus("image_decode");
  auto png8 = [&](const char* name, std::uint8_t color_type, unsigned channels) {
    write_bytes(out / name, spng_encode({.width = 6, .height = 5, .color_type = color_type}, gradient(6, 5, channels)));
  };
  png8("rgba8.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4);
  png8("rgb8.png", SPNG_COLOR_TYPE_TRUECOLOR, 3);
  png8("grey8.png", SPNG_COLOR_TYPE_GRAYSCALE, 1);
  png8("grey_alpha8.png", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2);
  auto png16 = [&](const char* name, std::uint8_t color_type, unsigned channels) {
    const Bytes g = gradient(6, 5, channels);
    std::vector<std::uint16_t> samples;
    for (std::size_t i = 0; i < g.size(); ++i) samples.push_back(static_cast<std::uint16_t>(g[i] * 257u + i));
    write_bytes(out / name,
                spng_encode16({.width = 6, .height = 5, .color_type = color_type, .bit_depth = 16}, samples));
  };
  png16("rgba16.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4);
  png16("grey16.png", SPNG_COLOR_TYPE_GRAYSCALE, 1);
  spng_trns trns{};
  trns.n_type3_entries = 1;
  trns.type3_alpha[0] = 9;
  write_bytes(out / "palette_trns.png", spng_encode({.width = 8,
                                                     .height = 2,
                                                     .color_type = SPNG_COLOR_TYPE_INDEXED,
                                                     .bit_depth = 1,
                                                     .palette = {{1, 2, 3, 0}, {200, 100, 0, 0}},
                                                     .with_trns = true,
                                                     .trns = trns},
                                                    Bytes{0x5A, 0xA5}));
  write_bytes(out / "baseline.jpg", jpeg_encode({.width = 8, .height = 8, .quality = 50}, gradient(8, 8, 3)));
  write_bytes(out / "progressive.jpg",
              jpeg_encode({.width = 8, .height = 8, .quality = 50, .progressive = true}, gradient(8, 8, 3)));
  write_bytes(
      out / "grey.jpg",
      jpeg_encode({.width = 8, .height = 8, .components = 1, .in_space = JCS_GRAYSCALE, .quality = 50},
                  gradient(8, 8, 1)));
  write_bytes(out / "cmyk_adobe.jpg",
              jpeg_encode({.width = 8, .height = 8, .components = 4, .in_space = JCS_CMYK, .quality = 50},
                          gradient(8, 8, 4)));
  write_bytes(out / "lossy.webp", webp_encode(gradient(8, 8, 3), 8, 8, false, false, 50));
  write_bytes(out / "lossy_alpha.webp", webp_encode(gradient(8, 8, 4), 8, 8, true, false, 50));
  write_bytes(out / "lossless.webp", webp_encode(gradient(8, 8, 4), 8, 8, true, true));
  // The bytes taken as a deflate stream inside a plain PNG: width - 1, height - 1, layout (grey, RGB,
  // grey with alpha, RGBA), IDAT piece - 1, then the raw deflate data of rows under every filter.
  auto stream_seed = [&](const char* name, std::uint8_t layout, unsigned channels, int level) {
    const std::uint32_t w = 6, h = 5;
    const Bytes samples = gradient(w, h, channels);
    Bytes rows;
    for (std::uint32_t y = 0; y < h; ++y) {
      rows.push_back(static_cast<std::uint8_t>(y == 0 ? 0 : 2));  // none, then up
      for (std::size_t i = 0; i < std::size_t{w} * channels; ++i) {
        const std::size_t at = y * w * channels + i;
        rows.push_back(static_cast<std::uint8_t>(samples[at] - (y == 0 ? 0 : samples[at - w * channels])));
      }
    }
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes deflated(1024);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    deflate(&z, Z_FINISH);
    deflated.resize(deflated.size() - z.avail_out);
    deflateEnd(&z);
    Bytes bytes{static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(h - 1), layout, 16};
    bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    write_bytes(out / name, bytes);
  };
  stream_seed("stream_grey.bin", 0, 1, 0);
  stream_seed("stream_rgb.bin", 1, 3, 1);
  stream_seed("stream_grey_alpha.bin", 2, 2, 6);
  stream_seed("stream_rgba.bin", 3, 4, 9);
  expect_small(out);
}

// The export encoder's input: a width byte (width - 1), a band byte, then RGBA samples.
TEST(SeedCorpus, ExportPng) {
  const std::filesystem::path out = corpus("export_png");
  auto seed = [&](const char* name, std::uint8_t width_byte, std::uint8_t band_byte, const Bytes& samples) {
    Bytes bytes{width_byte, band_byte};
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    write_bytes(out / name, bytes);
  };
  seed("one_pixel", 0, 0, {10, 20, 30, 40});
  seed("gradient", 7, 1, gradient(8, 6, 4));
  seed("flat_rows", 15, 2, flat(16, 5, {0, 255, 0, 255}));
  seed("wide", 255, 0, gradient(256, 1, 4));
  expect_small(out);
}

}  // namespace
}  // namespace velloquin::test_images
