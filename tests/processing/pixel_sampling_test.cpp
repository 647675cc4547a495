/*
 * Writes small PNG files to a scratch folder and samples single pixels back from them by path and
 * coordinates. A verifier passed with each call decides which file may be opened: most calls here
 * accept the path as given, leaving decoding, conversion and bounds to be checked, and one refuses
 * it to show that the refusal ends the call.
 */
#include "processing/pixel_sampling.hpp"

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_encode/png_encoder.hpp"

namespace velloquin::processing {
namespace {

namespace fs = std::filesystem;
using image_decode::ColorType;
using image_decode::Rgba8;

// Turns the path text into a path without checking anything, so an error in a test that uses it
// comes from a later step.
FrameVerifier accept_all() {
  return [](std::string_view path) -> Result<fs::path> { return fs::path(path); };
}

TEST(PixelSampling, ReadsThePixelAsStored) {
  test_images::ScratchFolder dir;
  image_decode::DecodedImage frame = image_decode::make_decoded_image(640, 480, ColorType::rgba8);
  auto put = [&](std::uint32_t x, std::uint32_t y, Rgba8 c) {
    // Rows follow each other without padding, four bytes a pixel: (639, 479) starts at (479 * 640
    // + 639) * 4 = 1228796, the last four bytes of the buffer. Widening y first keeps the product
    // in size_t.
    std::uint8_t* p = frame.samples8.data() + (std::size_t{y} * 640 + x) * 4;
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
  };
  put(639, 479, {1, 2, 3, 4});
  put(0, 0, {0, 255, 0, 255});  // pure key green: reported unkeyed
  const std::string path = (dir / "frame.png").string();
  ASSERT_TRUE(image_encode::write_png_file(path, frame).has_value());

  EXPECT_EQ(sample_frame_pixel(path, 639, 479, accept_all()), (Rgba8{1, 2, 3, 4}));
  EXPECT_EQ(sample_frame_pixel(path, 0, 0, accept_all()), (Rgba8{0, 255, 0, 255}));
  const AppError outside =
      new_app_error(ErrorCode::invalid_input, "The selected point is outside the source frame.");
  EXPECT_EQ(sample_frame_pixel(path, 640, 0, accept_all()).error(), outside);
  EXPECT_EQ(sample_frame_pixel(path, 0, 480, accept_all()).error(), outside);
  // The largest coordinates would wrap in a 32-bit index, so they have to be refused by comparison
  // with the frame's size.
  EXPECT_EQ(sample_frame_pixel(path, 0xFFFFFFFF, 0xFFFFFFFF, accept_all()).error(), outside);
}

TEST(PixelSampling, ConvertsOtherLayoutsToEightBitRgba) {
  test_images::ScratchFolder dir;
  image_decode::DecodedImage deep = image_decode::make_decoded_image(2, 1, ColorType::rgb16);
  // Each 16-bit value is a multiple of 257, so it has an exact 8-bit equal: 0x8080 is 128 and
  // 0x0101 is 1. RGB carries no alpha, and the sample reports 255.
  deep.samples16 = {0xFFFF, 0x8080, 0x0101, 0, 0, 0};
  ASSERT_TRUE(image_encode::write_png_file(dir / "deep.png", deep).has_value());
  EXPECT_EQ(sample_frame_pixel((dir / "deep.png").string(), 0, 0, accept_all()), (Rgba8{255, 128, 1, 255}));

  image_decode::DecodedImage grey = image_decode::make_decoded_image(1, 1, ColorType::grey8);
  grey.samples8 = {77};
  ASSERT_TRUE(image_encode::write_png_file(dir / "grey.png", grey).has_value());
  EXPECT_EQ(sample_frame_pixel((dir / "grey.png").string(), 0, 0, accept_all()), (Rgba8{77, 77, 77, 255}));
}

TEST(PixelSampling, RefusalsComeBeforeDecoding) {
  test_images::ScratchFolder dir;
  const AppError unsafe =
      new_app_error(ErrorCode::unsafe_path, "Velloquin can only export frames from its managed workspace.");
  // The verifier refuses: its error is answered unchanged, and the path is never opened.
  auto refused = sample_frame_pixel("/etc/passwd", 0, 0,
                                    [&](std::string_view) -> Result<fs::path> { return fail(unsafe); });
  EXPECT_EQ(refused.error(), unsafe);

  // Only the eight-byte PNG signature: the file exists and starts like a PNG, but holds no image
  // to decode.
  test_images::write_bytes(dir / "bad.png", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  auto bad = sample_frame_pixel((dir / "bad.png").string(), 0, 0, accept_all());
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().code, ErrorCode::pixel_access_failed);
  EXPECT_EQ(bad.error().message, "The selected frame could not be sampled.");
  EXPECT_TRUE(bad.error().detail.has_value());
}

}  // namespace
}  // namespace velloquin::processing
