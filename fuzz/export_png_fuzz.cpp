// Arbitrary bytes as the pixels of an image that an export writes: the first byte sets the width, the
// second how many rows a band holds, the rest are RGBA samples. The image encoded whole and encoded in
// bands must each decode, with our decoder and with libspng alike, to exactly those samples.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <spng.h>

#include "image_decode/validated_image.hpp"
#include "image_encode/export_png.hpp"

namespace {

using namespace velloquin;
using image_decode::RgbaImage;

// Aborts in every build, unlike assert under NDEBUG, and the fuzzer records the abort as a crash.
void check(bool condition) {
  if (!condition) std::abort();
}

std::vector<std::uint8_t> banded(const RgbaImage& image, std::uint32_t band_rows) {
  std::vector<std::uint8_t> png = image_encode::export_png_head(image.width, image.height);
  // 1 is the Adler-32 of no data, the value the first band is combined onto.
  std::uint32_t adler = 1;
  for (std::uint32_t first = 0; first < image.height; first += band_rows) {
    // The last band takes what is left: 10 rows in bands of 4 give 4, 4 and 2, and only the band
    // where 8 + 2 == 10 is flagged as last.
    const std::uint32_t rows = std::min(band_rows, image.height - first);
    auto band = image_encode::encode_export_png_band(image, first, rows, first + rows == image.height);
    check(band.has_value());
    png.insert(png.end(), band->bytes.begin(), band->bytes.end());
    // The checksum covers the whole stream, so bands are combined in row order, each with its own
    // length, before the tail is written.
    adler = image_encode::combine_band_adler(adler, band->adler, band->length);
  }
  const std::vector<std::uint8_t> tail = image_encode::export_png_tail(adler);
  png.insert(png.end(), tail.begin(), tail.end());
  return png;
}

void check_ours(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  auto decoded = image_decode::decode_encoded_image(png, image_decode::ImageFormat::png, ErrorCode::internal,
                                                    "round trip");
  check(decoded.has_value() && decoded->color == image_decode::ColorType::rgba8);
  check(decoded->width == image.width && decoded->height == image.height);
  // Moves the decoded image away, so the checks of its colour and size have to come first.
  check(image_decode::to_rgba8(std::move(*decoded)).pixels == image.pixels);
}

void check_libspng(const std::vector<std::uint8_t>& png, const RgbaImage& image) {
  spng_ctx* ctx = spng_ctx_new(0);
  check(ctx != nullptr);
  // Makes a bad CRC an error in critical and ancillary chunks alike.
  check(spng_set_crc_action(ctx, SPNG_CRC_ERROR, SPNG_CRC_ERROR) == 0);
  check(spng_set_png_buffer(ctx, png.data(), png.size()) == 0);
  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx, &ihdr) == 0);
  check(ihdr.width == image.width && ihdr.height == image.height && ihdr.bit_depth == 8 &&
        ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
  std::vector<std::uint8_t> samples(image.pixels.size());
  check(spng_decode_image(ctx, samples.data(), samples.size(), SPNG_FMT_RGBA8, 0) == 0);
  // Reads on through the chunks after the image data, so damage behind the last row is caught too.
  check(spng_decode_chunks(ctx) == 0);
  spng_ctx_free(ctx);
  check(samples == image.pixels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  // 1 to 256, never 0.
  const std::uint32_t width = 1u + data[0];
  const std::span<const std::uint8_t> samples(data + 2, size - 2);
  const std::size_t stride = std::size_t{width} * 4;
  // Rounds up so that every sample fits, with at least one row when no samples follow: width 3 has
  // a stride of 12, and 25 bytes give 36 / 12 = 3 rows.
  const auto height = static_cast<std::uint32_t>(std::max<std::size_t>(1, (samples.size() + stride - 1) / stride));
  RgbaImage image(width, height);
  std::copy(samples.begin(), samples.end(), image.pixels.begin());

  auto whole = image_encode::encode_export_png(image);
  check(whole.has_value());
  check_ours(*whole, image);
  check_libspng(*whole, image);

  // The remainder is taken first, giving 1 to height rows; a band of 0 rows would keep the loop in
  // banded from advancing. With height 3, byte 5 gives 1 + 2 = 3, a single band.
  const std::vector<std::uint8_t> bands = banded(image, 1u + data[1] % height);
  check_ours(bands, image);
  check_libspng(bands, image);
  return 0;
}
