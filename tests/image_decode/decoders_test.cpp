/*
 * Encodes small images with known samples through libspng, libjpeg and libwebp, decodes them again
 * and compares layout and samples. Exact equality is asked of PNG and lossless WebP, while JPEG
 * and lossy WebP are compared within a tolerance at pixels away from the colour edge. The
 * remaining tests cover the byte order of 16-bit PNG samples, the memory allowance for progressive
 * JPEG, and PNG files assembled chunk by chunk so that single checksums can be broken.
 */
#include <cstdlib>

#include <zlib.h>

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_decode/validated_image.hpp"

namespace velloquin::image_decode {
namespace {

using test_images::Bytes;
using test_images::PngSpec;

// The caller of the decoder supplies the code and message for a failure; the decoder's own reason
// arrives separately in `detail`. The checksum test relies on that split.
constexpr ErrorCode kSampleCode = ErrorCode::pixel_access_failed;
constexpr std::string_view kSampleMessage = "The selected frame could not be sampled.";

// Uses EXPECT because ASSERT macros only work in functions that return void. On failure it returns
// an empty image, so callers must check the width before they read pixels.
DecodedImage decode(const Bytes& bytes, ImageFormat format) {
  auto decoded = decode_encoded_image(bytes, format, kSampleCode, kSampleMessage);
  EXPECT_TRUE(decoded.has_value()) << (decoded ? "" : *decoded.error().detail);
  return decoded ? std::move(*decoded) : DecodedImage{};
}

struct PngCase {
  const char* name;
  PngSpec params;
  Bytes samples;  // in libspng's PNG layout (native-order 16-bit)
  ColorType color;
  // One of expect8 and expect16 is empty in each case, since an image fills only the sample vector
  // of its own depth.
  std::vector<std::uint8_t> expect8;
  std::vector<std::uint16_t> expect16;
  std::vector<Rgba8> rgba;  // pixel (0, 0) and (1, 0) after the standard conversion
};

// Copies the values in the host's own byte order, two bytes each, which is the form
// PngCase::samples asks for at 16 bits.
Bytes native16(std::initializer_list<std::uint16_t> values) {
  Bytes out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

// The key is given at the image's own bit depth: 7 for an 8-bit file, 0x1234 for a 16-bit one.
spng_trns grey_trns(std::uint16_t grey) {
  spng_trns t{};
  t.gray = grey;
  return t;
}

// A pixel is transparent only when all three samples match. With the key 1, 2, 3 the pixel 1, 2, 4
// differs in blue alone and stays opaque.
spng_trns rgb_trns(std::uint16_t r, std::uint16_t g, std::uint16_t b) {
  spng_trns t{};
  t.red = r, t.green = g, t.blue = b;
  return t;
}

// Lists an alpha for palette entry 0 only. Entries beyond the list are opaque, so entry 1 decodes
// with alpha 255.
spng_trns palette_trns() {
  spng_trns t{};
  t.n_type3_entries = 1;
  t.type3_alpha[0] = 77;
  return t;
}

// Covers both ways out of a 16-bit image. The 8-bit value is the sample divided by 257 and rounded
// to nearest: 128 gives 0 and 129 gives 1, 65406 gives 254 and 65407 gives 255. Simply keeping the
// high byte would turn 129 into 0 and 65407 into 255, so the four values tell the two methods
// apart.
TEST(PngDecoder, EveryLayoutDecodesExactly) {
  const std::vector<spng_plte_entry> palette = {{10, 20, 30, 0}, {200, 100, 50, 0}};
  // One-bit samples are packed from the high bit down, so 0x40 holds the pixels 0 and 1: black and
  // white in grey, entries 0 and 1 in a palette. The 16-bit tRNS cases use neighbours that look
  // alike at 8 bits. 0x1234 and 0x1235 both become 18, yet only the first is transparent, so the
  // key has to be compared at full depth.
  std::vector<PngCase> cases = {
      {"RGBA 8",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, .bit_depth = 8},
       {1, 2, 3, 4, 250, 251, 252, 0},
       ColorType::rgba8,
       {1, 2, 3, 4, 250, 251, 252, 0},
       {},
       {{1, 2, 3, 4}, {250, 251, 252, 0}}},
      {"RGB 8",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_TRUECOLOR, .bit_depth = 8},
       {1, 2, 3, 4, 5, 6},
       ColorType::rgb8,
       {1, 2, 3, 4, 5, 6},
       {},
       {{1, 2, 3, 255}, {4, 5, 6, 255}}},
      {"grey 8",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 8},
       {0, 200},
       ColorType::grey8,
       {0, 200},
       {},
       {{0, 0, 0, 255}, {200, 200, 200, 255}}},
      {"grey 1-bit scaled",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 1},
       {0x40},
       ColorType::grey8,
       {0, 255},
       {},
       {{0, 0, 0, 255}, {255, 255, 255, 255}}},
      {"grey + alpha 8",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, .bit_depth = 8},
       {9, 100, 90, 0},
       ColorType::grey_alpha8,
       {9, 100, 90, 0},
       {},
       {{9, 9, 9, 100}, {90, 90, 90, 0}}},
      {"grey 8 with tRNS",
       {.width = 2,
        .height = 1,
        .color_type = SPNG_COLOR_TYPE_GRAYSCALE,
        .bit_depth = 8,
        .with_trns = true,
        .trns = grey_trns(7)},
       {7, 8},
       ColorType::grey_alpha8,
       {7, 0, 8, 255},
       {},
       {{7, 7, 7, 0}, {8, 8, 8, 255}}},
      {"RGB 8 with tRNS",
       {.width = 2,
        .height = 1,
        .color_type = SPNG_COLOR_TYPE_TRUECOLOR,
        .bit_depth = 8,
        .with_trns = true,
        .trns = rgb_trns(1, 2, 3)},
       {1, 2, 3, 1, 2, 4},
       ColorType::rgba8,
       {1, 2, 3, 0, 1, 2, 4, 255},
       {},
       {{1, 2, 3, 0}, {1, 2, 4, 255}}},
      {"palette",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_INDEXED, .bit_depth = 8, .palette = palette},
       {1, 0},
       ColorType::rgb8,
       {200, 100, 50, 10, 20, 30},
       {},
       {{200, 100, 50, 255}, {10, 20, 30, 255}}},
      {"palette 1-bit with tRNS",
       {.width = 2,
        .height = 1,
        .color_type = SPNG_COLOR_TYPE_INDEXED,
        .bit_depth = 1,
        .palette = palette,
        .with_trns = true,
        .trns = palette_trns()},
       {0x40},
       ColorType::rgba8,
       {10, 20, 30, 77, 200, 100, 50, 255},
       {},
       {{10, 20, 30, 77}, {200, 100, 50, 255}}},
      {"RGBA 16",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, .bit_depth = 16},
       native16({0x1234, 0xFFFF, 0x0000, 0x8080, 128, 129, 65'406, 65'407}),
       ColorType::rgba16,
       {},
       {0x1234, 0xFFFF, 0x0000, 0x8080, 128, 129, 65'406, 65'407},
       {{0x12, 255, 0, 128}, {0, 1, 254, 255}}},
      {"RGB 16",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_TRUECOLOR, .bit_depth = 16},
       native16({1, 2, 3, 0xABCD, 0x0102, 0xFFFE}),
       ColorType::rgb16,
       {},
       {1, 2, 3, 0xABCD, 0x0102, 0xFFFE},
       {{0, 0, 0, 255}, {171, 1, 255, 255}}},
      {"grey 16",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 16},
       native16({0x0101, 0xFEFF}),
       ColorType::grey16,
       {},
       {0x0101, 0xFEFF},
       {{1, 1, 1, 255}, {254, 254, 254, 255}}},
      {"grey + alpha 16",
       {.width = 2, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, .bit_depth = 16},
       native16({0x4000, 0xFFFF, 0x8000, 0x0100}),
       ColorType::grey_alpha16,
       {},
       {0x4000, 0xFFFF, 0x8000, 0x0100},
       {{64, 64, 64, 255}, {128, 128, 128, 1}}},
      {"grey 16 with tRNS",
       {.width = 2,
        .height = 1,
        .color_type = SPNG_COLOR_TYPE_GRAYSCALE,
        .bit_depth = 16,
        .with_trns = true,
        .trns = grey_trns(0x1234)},
       native16({0x1234, 0x1235}),
       ColorType::grey_alpha16,
       {},
       {0x1234, 0, 0x1235, 0xFFFF},
       {{18, 18, 18, 0}, {18, 18, 18, 255}}},
      {"RGB 16 with tRNS",
       {.width = 2,
        .height = 1,
        .color_type = SPNG_COLOR_TYPE_TRUECOLOR,
        .bit_depth = 16,
        .with_trns = true,
        .trns = rgb_trns(5, 6, 7)},
       native16({5, 6, 7, 5, 6, 8}),
       ColorType::rgba16,
       {},
       {5, 6, 7, 0, 5, 6, 8, 0xFFFF},
       {{0, 0, 0, 0}, {0, 0, 0, 255}}},
  };
  for (const PngCase& c : cases) {
    const DecodedImage image = decode(test_images::spng_encode(c.params, c.samples), ImageFormat::png);
    EXPECT_EQ(image.width, 2u) << c.name;
    EXPECT_EQ(image.color, c.color) << c.name;
    EXPECT_EQ(image.samples8, c.expect8) << c.name;
    EXPECT_EQ(image.samples16, c.expect16) << c.name;
    // A failed decode has already been recorded and leaves an image without pixels, so reading
    // them would run out of bounds.
    if (image.width != 2) continue;
    EXPECT_EQ(pixel_rgba8(image, 0, 0), c.rgba[0]) << c.name;
    EXPECT_EQ(pixel_rgba8(image, 1, 0), c.rgba[1]) << c.name;
    // Converting the whole image must give the same pixels as converting one at a time.
    const RgbaImage rgba = to_rgba8(image);
    EXPECT_EQ(rgba.at(0, 0), c.rgba[0]) << c.name;
    EXPECT_EQ(rgba.at(1, 0), c.rgba[1]) << c.name;
  }
}

TEST(PngDecoder, SixteenBitSamplesAreReadBigEndianFromTheFile) {
  // Raw file order 12 34: whatever the host, the sample is 0x1234.
  PngSpec params{.width = 1, .height = 1, .color_type = SPNG_COLOR_TYPE_GRAYSCALE, .bit_depth = 16};
  const Bytes png = test_images::spng_encode16(params, {0x1234});
  Bytes raw(2);
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  // SPNG_FMT_RAW keeps the file's byte order, so this shows what was really written. Without it,
  // an encoder and a decoder that both had the order wrong would cancel out and the last check
  // would still pass.
  ASSERT_EQ(spng_decode_image(ctx, raw.data(), raw.size(), SPNG_FMT_RAW, 0), 0);
  spng_ctx_free(ctx);
  EXPECT_EQ(raw, (Bytes{0x12, 0x34}));
  EXPECT_EQ(decode(png, ImageFormat::png).samples16, (std::vector<std::uint16_t>{0x1234}));
}

// Alpha has to match exactly: JPEG pixels come back opaque, and WebP stores alpha losslessly here
// even when the colour is lossy.
bool near(const Rgba8& got, const Rgba8& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance && got.a == want.a;
}

// A 16 x 16 image: left half one colour, right half another.
Bytes two_halves(std::initializer_list<std::uint8_t> left, std::initializer_list<std::uint8_t> right) {
  Bytes out;
  for (int y = 0; y < 16; ++y) {
    // The edge at column 8 falls between two 8 x 8 JPEG blocks, so each block is a single flat
    // colour and survives compression almost unchanged.
    for (int x = 0; x < 16; ++x) out.insert(out.end(), x < 8 ? left : right);
  }
  return out;
}

TEST(JpegDecoder, ColourGreyAndCmykFiles) {
  struct Case {
    const char* name;
    test_images::JpegSpec params;
    Bytes samples;
    ColorType color;
    Rgba8 left, right;
  };
  const Bytes rgb = two_halves({200, 30, 40}, {20, 180, 90});
  // CMYK ink amounts (0 = none). Adobe's files store them inverted.
  const Bytes cmyk_plain = two_halves({0, 255, 255, 0}, {255, 0, 0, 128});
  // Each byte is 255 minus the ink amount above, so both files must decode to the same colours. On
  // the right, full cyan with black at 128 leaves no red, and 255 - 128 = 127 for green and blue.
  const Bytes cmyk_inverted = two_halves({255, 0, 0, 255}, {0, 255, 255, 127});
  std::vector<Case> cases = {
      {"baseline",
       {.width = 16, .height = 16, .components = 3, .in_space = JCS_RGB},
       rgb,
       ColorType::rgb8,
       {200, 30, 40, 255},
       {20, 180, 90, 255}},
      {"progressive",
       {.width = 16, .height = 16, .components = 3, .in_space = JCS_RGB, .quality = 95, .progressive = true},
       rgb,
       ColorType::rgb8,
       {200, 30, 40, 255},
       {20, 180, 90, 255}},
      {"greyscale",
       {.width = 16, .height = 16, .components = 1, .in_space = JCS_GRAYSCALE},
       two_halves({30}, {220}),
       ColorType::grey8,
       {30, 30, 30, 255},
       {220, 220, 220, 255}},
      {"CMYK with Adobe marker (inverted)",
       {.width = 16,
        .height = 16,
        .components = 4,
        .in_space = JCS_CMYK,
        .quality = 95,
        .progressive = false,
        .adobe_marker = true},
       cmyk_inverted,
       ColorType::rgb8,
       {255, 0, 0, 255},
       {0, 127, 127, 255}},
      {"CMYK without Adobe marker",
       {.width = 16,
        .height = 16,
        .components = 4,
        .in_space = JCS_CMYK,
        .quality = 95,
        .progressive = false,
        .adobe_marker = false},
       cmyk_plain,
       ColorType::rgb8,
       {255, 0, 0, 255},
       {0, 127, 127, 255}},
  };
  for (const Case& c : cases) {
    const Bytes jpeg = test_images::jpeg_encode(c.params, c.samples);
    const DecodedImage image = decode(jpeg, ImageFormat::jpeg);
    // Stops here on a failed decode, because the samples below would lie outside an empty image.
    ASSERT_EQ(image.width, 16u) << c.name;
    EXPECT_EQ(image.color, c.color) << c.name;
    // Quality 95 without subsampling: flat areas come back within a few steps.
    for (std::uint32_t y : {0u, 7u, 15u}) {
      // Columns 1 and 14 lie well inside their halves, away from the colour edge.
      EXPECT_TRUE(near(pixel_rgba8(image, 1, y), c.left, 4)) << c.name;
      EXPECT_TRUE(near(pixel_rgba8(image, 14, y), c.right, 4)) << c.name;
    }
  }
}

// The coefficient figure is 1024 * 1024 * 3 values of two bytes each. A progressive file refines
// them over several scans, so they must all be held until the last scan.
TEST(JpegDecoder, AllocationAllowanceBindsProgressiveCoefficients) {
  // A progressive 1024 x 1024 colour image keeps 6 MiB of coefficients besides its 3 MiB
  // output; an allowance of 4 MiB covers the output alone.
  Bytes samples(std::size_t{1024} * 1024 * 3);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i * 7);
  const Bytes jpeg =
      test_images::jpeg_encode({.width = 1024, .height = 1024, .quality = 80, .progressive = true}, samples);
  // 4u << 20 is 4194304, the figure the message has to report.
  auto refused =
      decode_encoded_image(jpeg, ImageFormat::jpeg, kSampleCode, kSampleMessage, DecodeLimits{4u << 20});
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(*refused.error().detail,
            "JPEG decoding failed: the decoder ran out of its allowance of 4194304 bytes");
  // The same bytes decode under the default limits, so the refusal above came from the allowance
  // and not from a broken file.
  EXPECT_TRUE(decode_encoded_image(jpeg, ImageFormat::jpeg, kSampleCode, kSampleMessage).has_value());
}

// The layout must follow the file: RGBA where alpha was encoded, RGB where it was not.
TEST(WebpDecoder, LosslessIsExactAndLossyIsClose) {
  // The right half's alpha is 64 and not 0, since a WebP encoder may change the colour under fully
  // transparent pixels, which would spoil the exact comparison.
  Bytes rgba = two_halves({200, 30, 40, 255}, {20, 180, 90, 64});
  Bytes rgb = two_halves({200, 30, 40}, {20, 180, 90});
  {
    const DecodedImage image = decode(test_images::webp_encode(rgba, 16, 16, true, true), ImageFormat::webp);
    EXPECT_EQ(image.color, ColorType::rgba8);
    EXPECT_EQ(image.samples8, rgba);
  }
  {
    const DecodedImage image = decode(test_images::webp_encode(rgb, 16, 16, false, true), ImageFormat::webp);
    EXPECT_EQ(image.color, ColorType::rgb8);
    EXPECT_EQ(image.samples8, rgb);
  }
  {
    // Lossy WebP stores colour as luma and half-resolution chroma, so even quality 100 shifts
    // values; hence a tolerance of 12.
    const DecodedImage image =
        decode(test_images::webp_encode(rgb, 16, 16, false, false, 100), ImageFormat::webp);
    EXPECT_EQ(image.color, ColorType::rgb8);
    EXPECT_TRUE(near(pixel_rgba8(image, 1, 1), {200, 30, 40, 255}, 12));
    EXPECT_TRUE(near(pixel_rgba8(image, 14, 14), {20, 180, 90, 255}, 12));
  }
  {
    // Lossy colour with a lossless alpha plane: alpha exact, colour close.
    const DecodedImage image =
        decode(test_images::webp_encode(rgba, 16, 16, true, false, 100), ImageFormat::webp);
    EXPECT_EQ(image.color, ColorType::rgba8);
    EXPECT_TRUE(near(pixel_rgba8(image, 1, 1), {200, 30, 40, 255}, 12));
    EXPECT_TRUE(near(pixel_rgba8(image, 14, 14), {20, 180, 90, 64}, 12));
  }
}

// A 3 x 2 RGBA file whose image data is one stored deflate block, in IDAT chunks cut where `cuts` say, so
// that a chunk can end exactly with the image's last byte and leave the Adler-32 to a chunk of its own.
struct ChecksumCase {
  const char* name;
  // Offsets into the zlib stream, in rising order, where one chunk ends and the next begins. The
  // stream's end is added by the test, so an empty list means a single IDAT.
  std::vector<std::size_t> cuts;
  std::size_t damaged_data_byte;  // from the start of the zlib stream; 0 for none
  bool damage_last_idat_crc;
  bool iend;
  Bytes after_iend;
  const char* refusal;  // nullptr when the file decodes
};

TEST(PngDecoder, EveryIdatChecksumIsComparedEvenAfterTheLastRow) {
  const Bytes pixels = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,
                        20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31};
  // Each PNG row starts with a filter byte, 0 for unfiltered, so the two rows take 2 * (1 + 12) =
  // 26 bytes.
  Bytes rows;
  for (std::size_t y = 0; y < 2; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), pixels.begin() + y * 12, pixels.begin() + y * 12 + 12);
  }
  // A two-byte zlib header, the mark of a final stored block, then the block's length and its
  // complement, low byte first: 26 gives 1A 00 E5 FF. The high bytes are fixed, so the rows must
  // stay under 256 bytes.
  Bytes stream = {
      0x78, 0x01, 0x01, static_cast<std::uint8_t>(rows.size()), 0, static_cast<std::uint8_t>(~rows.size()),
      0xFF};
  stream.insert(stream.end(), rows.begin(), rows.end());
  // The checksum covers the uncompressed rows, filter bytes included, and zlib stores it high byte
  // first. The inner call returns the starting value.
  const uLong adler = adler32(adler32(0, nullptr, 0), rows.data(), static_cast<uInt>(rows.size()));
  test_images::put_be32(stream, static_cast<std::uint32_t>(adler));
  // Steps back over the four Adler-32 bytes: 7 + 26 + 4 = 37 bytes in all, so the last image byte
  // is at 32.
  const std::size_t last_image_byte = stream.size() - 5;

  const char* const kChecksum = "PNG decoding failed: invalid chunk checksum";
  // Cutting at 33 leaves the Adler-32 alone in the last chunk, after the decoder already has every
  // row. The damaged cases must still be refused, and for the chunk checksum in particular. A
  // missing IEND or trailing bytes do no harm to the pixels and are accepted.
  const std::vector<ChecksumCase> cases = {
      {"sound", {last_image_byte + 1}, 0, false, true, {}, nullptr},
      {"the last image byte damaged in a chunk of its own",
       {last_image_byte, last_image_byte + 1},
       last_image_byte,
       false,
       true,
       {},
       kChecksum},
      {"the rows' chunk damaged, the Adler-32 in the next chunk",
       {10, last_image_byte + 1},
       12,
       false,
       true,
       {},
       kChecksum},
      {"one IDAT with a damaged CRC", {}, 0, true, true, {}, kChecksum},
      {"no IEND", {}, 0, false, false, {}, nullptr},
      {"bytes after IEND", {}, 0, false, true, {0, 1, 2}, nullptr},
  };
  for (const ChecksumCase& c : cases) {
    Bytes file = test_images::png_header_only(3, 2);
    // A chunk without data is 12 bytes: length, type and CRC, four each.
    file.resize(file.size() - 12);  // without its IEND
    std::size_t from = 0;
    std::vector<std::size_t> ends = c.cuts;
    ends.push_back(stream.size());
    for (const std::size_t end : ends) {
      // The file now ends with this chunk's data and its four CRC bytes, so stream byte d sits end
      // - d bytes before the CRC. For d = 32 and end = 33 that is size - 5, the chunk's only data
      // byte.
      test_images::put_chunk(file, "IDAT", Bytes(stream.begin() + from, stream.begin() + end));
      // The damage after the CRC was computed, so that the chunk no longer matches its checksum.
      if (c.damaged_data_byte >= from && c.damaged_data_byte < end && c.damaged_data_byte != 0)
        file[file.size() - 4 - (end - c.damaged_data_byte)] ^= 0x40;
      from = end;
    }
    // Has to come before IEND is added, while the file's last byte still belongs to the CRC of the
    // last IDAT.
    if (c.damage_last_idat_crc) file.back() ^= 1;
    if (c.iend) test_images::put_chunk(file, "IEND", {});
    file.insert(file.end(), c.after_iend.begin(), c.after_iend.end());

    auto decoded = decode_encoded_image(file, ImageFormat::png, kSampleCode, kSampleMessage);
    if (c.refusal == nullptr) {
      ASSERT_TRUE(decoded.has_value()) << c.name << ": " << *decoded.error().detail;
      EXPECT_EQ(decoded->samples8, pixels) << c.name;
    } else {
      ASSERT_FALSE(decoded.has_value()) << c.name;
      EXPECT_EQ(decoded.error().message, kSampleMessage) << c.name;
      EXPECT_EQ(decoded.error().detail, c.refusal) << c.name;
    }
  }
}

}  // namespace
}  // namespace velloquin::image_decode
