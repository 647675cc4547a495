// Writes the seed corpus of fuzz/image_decode_fuzz.cpp. Not part of the normal run; with
// VELLOQUIN_SEED_DIR=fuzz/corpus/image_decode in the environment, run
//   build-test/bin/velloquin_tests --gtest_also_run_disabled_tests --gtest_filter='FuzzSeeds.*'

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_encode/png_encoder.hpp"

namespace velloquin::test_images {
namespace {

using image_decode::ColorType;

// The cast keeps each sum modulo 256: x = 5, y = 4, c = 3 gives 145 + 52 + 213 = 410, stored as
// 154. The result holds w * h * channels interleaved bytes.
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

TEST(FuzzSeeds, DISABLED_Write) {
  const char* dir = std::getenv("VELLOQUIN_SEED_DIR");
  // A failed fatal assertion returns from the test, so the path below is not built from a null
  // pointer when the variable is unset.
  ASSERT_NE(dir, nullptr);
  const std::filesystem::path out(dir);
  std::filesystem::create_directories(out);
  auto png = [&](const char* name, ColorType color) {
    image_decode::DecodedImage image = image_decode::make_decoded_image(6, 5, color);
    // Doubling the channels gives more bytes than the loops below index: for rgba8 it is 240
    // bytes, of which the first 120 are used.
    const Bytes g = gradient(6, 5, image_decode::channel_count(color) * 2);
    for (std::size_t i = 0; i < image.samples8.size(); ++i) image.samples8[i] = g[i];
    // Multiplying by 257 repeats the byte in both halves and adding the index makes them differ:
    // 71 at i = 1 becomes 0x4747 + 1 = 0x4748.
    for (std::size_t i = 0; i < image.samples16.size(); ++i) image.samples16[i] = g[i] * 257u + i;
    write_bytes(out / name, *image_encode::encode_png(image));
  };
  png("rgba8.png", ColorType::rgba8);
  png("rgb8.png", ColorType::rgb8);
  png("grey8.png", ColorType::grey8);
  png("grey_alpha8.png", ColorType::grey_alpha8);
  png("rgba16.png", ColorType::rgba16);
  png("grey16.png", ColorType::grey16);
  // The table covers one of the two palette entries: index 0 gets alpha 9, and index 1, past its
  // end, stays opaque by PNG's rules.
  spng_trns trns{};
  trns.n_type3_entries = 1;
  trns.type3_alpha[0] = 9;
  // At one bit a pixel a row of eight is one byte. 0x5A is 01011010 and 0xA5 its complement, so
  // both rows use both colours.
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
  // Checks whatever the folder holds, so a file of 2048 bytes or more left there earlier fails the
  // test too.
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_LT(std::filesystem::file_size(entry.path()), 2048u) << entry.path();
  }
}

}  // namespace
}  // namespace velloquin::test_images
