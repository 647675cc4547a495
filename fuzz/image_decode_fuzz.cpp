// Feeds arbitrary bytes to our header rules and, through the still-image guard, to each of
// the three decoders, then checks what comes out: the right buffer size, a conversion to
// RGBA, a thumbnail and exact round trips through the PNG encoder and the export's encoder.
// PNG decodes run the plain path and are held to libspng's answer for the same file; the bytes
// are also taken as a deflate stream inside a sound plain PNG, so that the plain path's inflater,
// checksum and filters meet every stream the fuzzer makes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include "image_decode/box_reduce.hpp"
#include "image_decode/header_rules.hpp"
#include "image_decode/png_codec.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/export_png.hpp"
#include "image_encode/png_encoder.hpp"

namespace {

using namespace velloquin;
using namespace velloquin::image_decode;

// Small enough that a tiny file claiming a large image decodes in well under a second.
const DecodeLimits kFuzzLimits{16u << 20, limits::kMaxFrameSide, limits::kMaxFrameSide};

void check(bool condition) {
  if (!condition) std::abort();
}

void exercise(const DecodedImage& image) {
  check(image.width >= 1 && image.height >= 1);
  const std::size_t samples = image.sample_count();
  check((is_16_bit(image.color) ? image.samples16.size() : image.samples8.size()) == samples);
  check((is_16_bit(image.color) ? image.samples8.size() : image.samples16.size()) == 0);
  const RgbaImage rgba = to_rgba8(image);
  check(rgba.pixels.size() == std::size_t{image.width} * image.height * 4);
  const Rgba8 corner = pixel_rgba8(image, image.width - 1, image.height - 1);
  check(rgba.at(image.width - 1, image.height - 1) == corner);
  const DecodedImage small = reduce_box(image, 1 + image.width % 7, 1 + image.height % 5);
  check(small.color == image.color);
  if (samples > (1u << 18)) return;
  auto png = image_encode::encode_png(image, image_encode::PngCompression::fast);
  check(png.has_value());
  auto back = decode_encoded_image(*png, ImageFormat::png, ErrorCode::internal, "round trip");
  check(back.has_value());
  check(back->color == image.color && back->samples8 == image.samples8 && back->samples16 == image.samples16);
  auto exported = image_encode::encode_export_png(rgba);
  check(exported.has_value());
  auto exported_back = decode_encoded_image(*exported, ImageFormat::png, ErrorCode::internal, "round trip");
  check(exported_back.has_value() && exported_back->color == ColorType::rgba8);
  check(to_rgba8(std::move(*exported_back)).pixels == rgba.pixels);
}

// The plain path and libspng give the same answer: the same samples in the same layout, or the same text.
void check_png_paths(std::span<const std::uint8_t> file) {
  const ValidatedSize expected = png_header_size(file).value_or(ValidatedSize{1, 1});
  if (!size_within_limits(expected)) return;
  const EncodedInput input{nullptr, file, 0, {}};
  const CodecResult<DecodedImage> decoded = png_decode(input, expected, kFuzzLimits);
  const CodecResult<DecodedImage> general = png_decode_general(input, expected, kFuzzLimits);
  check(decoded.has_value() == general.has_value());
  if (!decoded) {
    check(decoded.error() == general.error());
    return;
  }
  check(decoded->color == general->color && decoded->samples8 == general->samples8 &&
        decoded->samples16 == general->samples16);
}

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, libdeflate_crc32(0, out.data() + at, out.size() - at));
}

// Bytes 0 to 3 choose the width, height, layout and IDAT split of a plain PNG; the rest is its deflate
// data, behind a zlib header and followed by the checksum of what zlib inflates it to (when it does).
std::vector<std::uint8_t> plain_png_around(std::span<const std::uint8_t> bytes) {
  const std::uint32_t width = 1 + bytes[0] % 32, height = 1 + bytes[1] % 32;
  static constexpr std::uint8_t kColorTypes[4] = {0, 2, 4, 6};
  const std::uint8_t color_type = kColorTypes[bytes[2] % 4];
  const std::size_t piece = 1 + bytes[3] % 64;
  const std::span<const std::uint8_t> deflate = bytes.subspan(4);
  std::vector<std::uint8_t> stream{0x78, 0x9C};
  stream.insert(stream.end(), deflate.begin(), deflate.end());
  std::vector<std::uint8_t> inflated(std::size_t{65} * 32 * 4 + 1);
  z_stream z{};
  std::uint32_t adler = 0;
  if (inflateInit2(&z, -15) == Z_OK) {
    z.next_in = const_cast<Bytef*>(deflate.data());
    z.avail_in = static_cast<uInt>(deflate.size());
    z.next_out = inflated.data();
    z.avail_out = static_cast<uInt>(inflated.size());
    if (inflate(&z, Z_FINISH) == Z_STREAM_END) {
      adler = static_cast<std::uint32_t>(
          adler32(1, inflated.data(), static_cast<uInt>(inflated.size() - z.avail_out)));
    }
    inflateEnd(&z);
  }
  put_be32(stream, adler);

  std::vector<std::uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, color_type, 0, 0, 0});
  put_chunk(file, "IHDR", ihdr);
  for (std::size_t at = 0; at < stream.size(); at += piece) {
    put_chunk(file, "IDAT", std::span(stream).subspan(at, std::min(piece, stream.size() - at)));
  }
  put_chunk(file, "IEND", {});
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  (void)png_header_size(bytes);
  (void)jpeg_header_size(bytes);
  (void)webp_header_size(bytes);
  const std::optional<ValidatedSize> rule = header_rule_size(bytes);
  check_png_paths(bytes);
  if (bytes.size() >= 4) check_png_paths(plain_png_around(bytes));

  for (ImageFormat format : {ImageFormat::png, ImageFormat::jpeg, ImageFormat::webp}) {
    auto size_only = validate_encoded_image(bytes, format, ErrorCode::unsupported_media, "header");
    if (size_only) {
      check(size_within_limits(*size_only));
      if (rule) check(*size_only == *rule);
    } else {
      check(size_only.error().code == ErrorCode::unsupported_media && size_only.error().detail.has_value());
    }
    auto decoded = decode_encoded_image(bytes, format, ErrorCode::export_failed, "decode", kFuzzLimits);
    if (!decoded) {
      check(decoded.error().code == ErrorCode::export_failed && decoded.error().message == "decode");
      continue;
    }
    check(size_only && decoded->width == size_only->width && decoded->height == size_only->height);
    exercise(*decoded);
  }
  return 0;
}
