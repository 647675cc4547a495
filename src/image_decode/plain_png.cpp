#include "image_decode/plain_png.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include <libdeflate.h>

#include "image_decode/png_unfilter.hpp"
#include "image_decode/strict_inflate.hpp"
#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7FFF'FFFF;
// Room left in the allocation limit beyond this path's own buffers, so that the general decoder, whose
// buffers are never larger, would not have hit the limit either.
constexpr std::uint64_t kAllocationMargin = 1 << 20;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool is_type(const std::uint8_t* p, const char (&type)[5]) {
  return std::memcmp(p, type, 4) == 0;
}

struct PlainHeader {
  std::uint32_t width;
  std::uint32_t height;
  ColorType color;
  unsigned channels;

  std::size_t stride() const { return std::size_t{width} * channels; }
  std::uint64_t filtered_bytes() const { return std::uint64_t{height} * (stride() + 1); }
  std::uint64_t pixel_bytes() const { return std::uint64_t{height} * stride(); }
};

// The signature and an IHDR (with a sound CRC) of 8 bits a sample in a plain layout, deflate, the
// standard filters and no interlacing, of exactly the expected size.
std::optional<PlainHeader> read_header(std::span<const std::uint8_t> file, ValidatedSize expected,
                                       const DecodeLimits& limits) {
  const std::uint8_t* bytes = file.data();
  if (file.size() < 8 + 25 || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0)
    return std::nullopt;
  if (be32(bytes + 8) != 13 || !is_type(bytes + 12, "IHDR") ||
      be32(bytes + 29) != libdeflate_crc32(0, bytes + 12, 17)) {
    return std::nullopt;
  }
  const std::uint8_t* ihdr = bytes + 16;
  const std::uint32_t width = be32(ihdr), height = be32(ihdr + 4);
  if (width != expected.width || height != expected.height || width == 0 || height == 0 ||
      width > limits.max_width || height > limits.max_height) {
    return std::nullopt;
  }
  if (ihdr[8] != 8 || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return std::nullopt;
  switch (ihdr[9]) {
    case 0:
      return PlainHeader{width, height, ColorType::grey8, 1};
    case 2:
      return PlainHeader{width, height, ColorType::rgb8, 3};
    case 4:
      return PlainHeader{width, height, ColorType::grey_alpha8, 2};
    case 6:
      return PlainHeader{width, height, ColorType::rgba8, 4};
    default:
      return std::nullopt;
  }
}

// The chunks after IHDR: at most one pHYs (with values the format allows) before consecutive IDAT chunks,
// then IEND at the very end of the file, every CRC sound. Answers the IDAT chunks' data in order.
std::optional<std::vector<std::span<const std::uint8_t>>> read_image_data(
    std::span<const std::uint8_t> file) {
  const std::uint8_t* bytes = file.data();
  std::vector<std::span<const std::uint8_t>> idat;
  bool seen_phys = false;
  std::size_t at = 33;
  for (;;) {
    if (file.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(bytes + at);
    if (length > kMaxChunkLength || file.size() - at - 12 < length) return std::nullopt;
    const std::uint8_t* type = bytes + at + 4;
    const std::uint8_t* data = type + 4;
    if (be32(data + length) != libdeflate_crc32(0, type, std::size_t{length} + 4)) return std::nullopt;
    at += std::size_t{length} + 12;
    if (is_type(type, "IDAT")) {
      idat.emplace_back(data, length);
    } else if (is_type(type, "IEND")) {
      if (idat.empty() || length != 0 || at != file.size()) return std::nullopt;
      return idat;
    } else if (is_type(type, "pHYs")) {
      if (!idat.empty() || seen_phys || length != 9) return std::nullopt;
      const std::uint32_t x = be32(data), y = be32(data + 4);
      if (x == 0 || y == 0 || x > kMaxChunkLength || y > kMaxChunkLength || data[8] > 1) return std::nullopt;
      seen_phys = true;
    } else {
      return std::nullopt;
    }
  }
}

// What joining the IDAT chunks' data costs: nothing when one chunk holds all of it.
std::size_t joined_bytes(const std::vector<std::span<const std::uint8_t>>& idat) {
  std::size_t length = 0, parts = 0;
  for (const auto& part : idat) {
    length += part.size();
    parts += part.empty() ? 0 : 1;
  }
  return parts > 1 ? length : 0;
}

// The zlib stream in one piece: the one chunk's data, or a copy of all of them into `joined`.
std::span<const std::uint8_t> joined_stream(const std::vector<std::span<const std::uint8_t>>& idat,
                                            pixel_memory::PixelBytes& joined) {
  if (joined_bytes(idat) == 0) {
    for (const auto& part : idat) {
      if (!part.empty()) return part;
    }
    return {};
  }
  joined.reserve(joined_bytes(idat));
  for (const auto& part : idat) joined.insert(joined.end(), part.begin(), part.end());
  return joined;
}

// zlib's own checks of the stream header, with a 32 KiB window only: a smaller declared window changes
// what the general decoder accepts, so such a stream is left to it. Answers the deflate data.
std::optional<std::span<const std::uint8_t>> deflate_data(std::span<const std::uint8_t> stream) {
  if (stream.size() < 2 + 4) return std::nullopt;
  const std::uint8_t cmf = stream[0], flg = stream[1];
  if (cmf != 0x78 || (std::uint32_t{cmf} * 256 + flg) % 31 != 0 || (flg & 0x20) != 0) return std::nullopt;
  return stream.subspan(2, stream.size() - 6);
}

// The image's buffer, sized for the filtered rows it is inflated into (the rows are reconstructed in
// place and move down over their filter bytes). An RGB buffer is given room for the RGBA it is converted
// to (to_rgba8 widens it in place), the size its decode was admitted under. It is not cleared: the stream
// must fill it to its last byte.
DecodedImage filtered_image(const PlainHeader& header) {
  DecodedImage image;
  image.width = header.width;
  image.height = header.height;
  image.color = header.color;
  const std::uint64_t filtered = header.filtered_bytes();
  const std::uint64_t rgba = std::uint64_t{header.width} * header.height * 4;
  image.samples8.reserve(
      static_cast<std::size_t>(header.color == ColorType::rgb8 ? std::max(filtered, rgba) : filtered));
  image.samples8.resize(static_cast<std::size_t>(filtered));
  return image;
}

}  // namespace

std::optional<DecodedImage> decode_plain_png(std::span<const std::uint8_t> file, ValidatedSize expected,
                                             const DecodeLimits& limits) {
  const std::optional<PlainHeader> header = read_header(file, expected, limits);
  if (!header) return std::nullopt;
  const auto idat = read_image_data(file);
  if (!idat) return std::nullopt;
  if (file.size() + joined_bytes(*idat) + header->filtered_bytes() + header->pixel_bytes() +
          kAllocationMargin >
      limits.max_alloc_bytes) {
    return std::nullopt;
  }
  pixel_memory::PixelBytes joined;
  const std::span<const std::uint8_t> stream = joined_stream(*idat, joined);
  const std::optional<std::span<const std::uint8_t>> deflated = deflate_data(stream);
  if (!deflated) return std::nullopt;

  DecodedImage image = filtered_image(*header);
  pixel_memory::PixelBytes& samples = image.samples8;
  if (!inflate_exactly(*deflated, samples, limits.give_up)) return std::nullopt;
  if (libdeflate_adler32(1, samples.data(), samples.size()) != be32(stream.data() + stream.size() - 4)) {
    return std::nullopt;
  }
  if (!unfilter_rows_in_place(samples.data(), header->height, header->stride(), header->channels,
                              limits.give_up)) {
    return std::nullopt;
  }
  samples.resize(static_cast<std::size_t>(header->pixel_bytes()));
  return image;
}

}  // namespace velloquin::image_decode
