/*
 * Encodes small images to PNG and reads them back in two ways: through the project's own decoder,
 * where the samples must return unchanged, and through libspng, so that a mistake shared by
 * encoder and decoder cannot cancel out. patterned() makes most of the input and decode() is the
 * first way back. The remaining tests pin what a round trip cannot show: the byte order of 16-bit
 * samples, header bytes, the texts of failures, and a file being replaced by a smaller one.
 */
#include "image_encode/png_encoder.hpp"

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_decode/validated_image.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::ColorType;
using image_decode::DecodedImage;

// An image whose samples all differ, 16-bit ones in both bytes.
DecodedImage patterned(std::uint32_t w, std::uint32_t h, ColorType color) {
  DecodedImage image = image_decode::make_decoded_image(w, h, color);
  // 37 is odd, so the bytes run through 256 different values (11, 48, 85, ...) before they repeat.
  // Both loops go by the buffer sizes, so no case on the colour type is needed.
  for (std::size_t i = 0; i < image.samples8.size(); ++i)
    image.samples8[i] = static_cast<std::uint8_t>(i * 37 + 11);
  for (std::size_t i = 0; i < image.samples16.size(); ++i) {
    // The first sample is 0x0102 and the second 258 + 7919 = 8177 = 0x1FF1: high and low bytes
    // differ, so swapped bytes would show.
    image.samples16[i] = static_cast<std::uint16_t>(i * 7919 + 0x0102);
  }
  return image;
}

DecodedImage decode(const std::vector<std::uint8_t>& png) {
  auto decoded =
      image_decode::decode_encoded_image(png, image_decode::ImageFormat::png, ErrorCode::internal, "decode");
  // ASSERT_ macros return without a value and cannot stand in a function that returns an image. A
  // failure is recorded here and an empty image goes back, which the caller can compare without
  // dereferencing an error.
  EXPECT_TRUE(decoded.has_value());
  return decoded ? std::move(*decoded) : DecodedImage{};
}

TEST(PngEncoder, EveryColourTypeRoundTripsExactlyAtEverySetting) {
  for (ColorType color : {ColorType::grey8, ColorType::grey_alpha8, ColorType::rgb8, ColorType::rgba8,
                          ColorType::grey16, ColorType::grey_alpha16, ColorType::rgb16, ColorType::rgba16}) {
    const DecodedImage image = patterned(37, 11, color);
    for (PngCompression compression : {PngCompression::standard, PngCompression::fast, PngCompression::fastest}) {
      auto png = encode_png(image, compression);
      ASSERT_TRUE(png.has_value()) << png.error();
      const DecodedImage back = decode(*png);
      EXPECT_EQ(back.color, color);
      EXPECT_EQ(back.width, 37u);
      EXPECT_EQ(back.samples8, image.samples8);
      EXPECT_EQ(back.samples16, image.samples16);
    }
  }
}

// Read by libspng alone, with every CRC and the stream's checksum checked: the file says the image's own
// layout and holds its samples, whichever filter and level wrote it.
TEST(PngEncoder, AnIndependentDecoderReadsEveryLayoutAtEverySetting) {
  // The header codes are spelled out by hand, so a wrong mapping in the encoder cannot also slip
  // into the expected values.
  const struct {
    ColorType color;
    std::uint8_t color_type, bit_depth;
  } layouts[] = {{ColorType::grey8, 0, 8},  {ColorType::grey_alpha8, 4, 8}, {ColorType::rgb8, 2, 8},
                 {ColorType::rgba8, 6, 8},  {ColorType::grey16, 0, 16},     {ColorType::grey_alpha16, 4, 16},
                 {ColorType::rgb16, 2, 16}, {ColorType::rgba16, 6, 16}};
  for (const auto& layout : layouts) {
    const DecodedImage image = patterned(53, 19, layout.color);
    const image_decode::RgbaImage expected = image_decode::to_rgba8(image);
    for (PngCompression compression :
         {PngCompression::standard, PngCompression::fast, PngCompression::fastest}) {
      auto png = encode_png(image, compression);
      ASSERT_TRUE(png.has_value());
      const test_images::SpngImage read = test_images::spng_decode(*png);
      EXPECT_EQ(read.color_type, layout.color_type);
      EXPECT_EQ(read.bit_depth, layout.bit_depth);
      EXPECT_EQ(read.width, 53u);
      // libspng's own 16-to-8-bit conversion keeps the high byte.
      if (layout.bit_depth == 8) EXPECT_EQ(read.rgba, expected.pixels) << static_cast<int>(layout.color_type);
    }
  }
}

TEST(PngEncoder, SixteenBitSamplesAreWrittenBigEndian) {
  DecodedImage image = image_decode::make_decoded_image(1, 1, ColorType::grey16);
  image.samples16[0] = 0xABCD;
  auto png = encode_png(image);
  ASSERT_TRUE(png.has_value());
  std::uint8_t raw[2] = {};
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png->data(), png->size());
  // SPNG_FMT_RAW leaves 16-bit samples in the file's big-endian order, while SPNG_FMT_PNG would
  // convert them to the host's. One grey pixel of 16 bits fills the two bytes of `raw` exactly.
  ASSERT_EQ(spng_decode_image(ctx, raw, sizeof raw, SPNG_FMT_RAW, 0), 0);
  spng_ctx_free(ctx);
  EXPECT_EQ(raw[0], 0xAB);
  EXPECT_EQ(raw[1], 0xCD);
}

TEST(PngEncoder, FastCompressionOfRgbaWritesRgba8) {
  image_decode::RgbaImage rgba(64, 64);
  for (std::size_t i = 0; i < rgba.pixels.size(); ++i) rgba.pixels[i] = static_cast<std::uint8_t>(i / 3);
  auto fast = encode_png(rgba, PngCompression::fast);
  auto standard = encode_png(rgba, PngCompression::standard);
  ASSERT_TRUE(fast && standard);
  // IHDR: bit depth 8, colour type 6.
  EXPECT_EQ((*fast)[24], 8);
  // The signature takes 8 bytes, the chunk's length and type 4 each, width and height 4 each: 24
  // in all, so the depth is byte 24 and the colour type follows it.
  EXPECT_EQ((*fast)[25], 6);
  EXPECT_EQ(decode(*fast).samples8, rgba.pixels);
  EXPECT_EQ(decode(*standard).samples8, rgba.pixels);
}

TEST(PngEncoder, FailuresAreTexts) {
  DecodedImage empty;
  EXPECT_EQ(encode_png(empty).error(), "PNG encoding failed: the image has no pixels");
  DecodedImage short_buffer = image_decode::make_decoded_image(4, 4, ColorType::rgb8);
  // 4 x 4 pixels of 3 bytes need 48 bytes; 47 are left.
  short_buffer.samples8.pop_back();
  EXPECT_EQ(encode_png(short_buffer).error(),
            "PNG encoding failed: the pixel buffer does not match the image size");

  test_images::ScratchFolder dir;
  const DecodedImage image = patterned(3, 3, ColorType::rgb8);
  // The image itself is good, so the text is the operating system's, without the encoder's prefix.
  auto missing_folder = write_png_file(dir / "no-such-folder/out.png", image);
  ASSERT_FALSE(missing_folder.has_value());
  EXPECT_EQ(missing_folder.error(), "No such file or directory (os error 2)");

  // Created, then truncated on a second write.
  const auto path = dir / "out.png";
  // The larger image goes first, 12,800 bytes of samples against 27, so that a write without
  // truncation would leave a tail behind the second file.
  ASSERT_TRUE(write_png_file(path, patterned(40, 40, ColorType::rgba16)).has_value());
  ASSERT_TRUE(write_png_file(path, image).has_value());
  // Equality needs both functions to default to the same compression, and the encoder to give the
  // same bytes for the same image.
  EXPECT_EQ(test_images::read_bytes(path), *encode_png(image));
}

}  // namespace
}  // namespace velloquin::image_encode
