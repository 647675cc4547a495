#include "image_encode/png_writer.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include <libdeflate.h>

#include <fmt/format.h>

#include "image_encode/fast_deflate.hpp"
#include "image_encode/png_row_filter.hpp"
#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::image_encode {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// The largest IDAT chunk written; a larger stream goes into several.
constexpr std::size_t kMaxIdatBytes = std::size_t{1} << 30;
constexpr int kMaxLevel = 12;
// The zlib header and checksum around a raw stream.
constexpr std::size_t kZlibFraming = kFastZlibHeader.size() + 4;

std::string write_failure(std::string_view reason) {
  return fmt::format("PNG encoding failed: {}", reason);
}

unsigned channels_of(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 4:
      return 2;
    default:
      return 4;
  }
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};

// One compressor per thread and level, made on first use and kept: images are encoded on many threads at
// once, and a compressor's tables are large to make.
libdeflate_compressor* compressor_for(int level) {
  thread_local std::array<std::unique_ptr<libdeflate_compressor, CompressorDeleter>, kMaxLevel + 1>
      compressors;
  auto& compressor = compressors[static_cast<std::size_t>(level)];
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
  return compressor.get();
}

void put_be32_at(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

}  // namespace

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t bytes[4];
  put_be32_at(bytes, value);
  out.insert(out.end(), bytes, bytes + 4);
}

void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  put_be32(out, libdeflate_crc32(0, out.data() + type_at, out.size() - type_at));
}

std::vector<std::uint8_t> png_signature_and_header(std::uint32_t width, std::uint32_t height,
                                                   std::uint8_t bit_depth, std::uint8_t color_type) {
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {bit_depth, color_type, 0, 0, 0});  // deflate, adaptive filtering, no interlace
  put_chunk(out, "IHDR", ihdr);
  return out;
}

std::uint64_t png_working_bytes(std::uint32_t width, std::uint32_t height, unsigned bytes_per_pixel) {
  const std::uint64_t stride = std::uint64_t{width} * bytes_per_pixel;
  const std::uint64_t filtered = (stride + 1) * height;
  // The deflate room of the worst case at either kind of level, as write_png makes it; the file is that
  // stream with 12 bytes a chunk, the end chunk's among them, behind the signature and header.
  const std::uint64_t room = std::max<std::uint64_t>(fast_deflate_bound(filtered) + kZlibFraming,
                                                     libdeflate_zlib_compress_bound(nullptr, filtered));
  const std::uint64_t file = room + 12 * (room / kMaxIdatBytes + 2) + 64;
  return std::max(filtered + 4 * stride + room, room + file);
}

CodecResult<std::vector<std::uint8_t>> write_png(const PngSource& image, RowFilter filter, int level) {
  if (image.width == 0 || image.height == 0) return std::unexpected(write_failure("the image has no pixels"));
  const unsigned bpp = channels_of(image.color_type) * (image.bit_depth == 16 ? 2 : 1);
  const std::size_t stride = std::size_t{image.width} * bpp;
  libdeflate_compressor* compressor = level <= 1 ? nullptr : compressor_for(std::min(level, kMaxLevel));
  if (level > 1 && compressor == nullptr)
    return std::unexpected(write_failure("the compressor could not be set up"));

  // The working buffers are written in full before they are read, so they are not cleared first; large
  // ones come from the pixel buffer pool, as the pixels do, rather than as fresh pages for every image.
  const std::size_t filtered_length = (stride + 1) * image.height;
  pixel_memory::PixelBytes filtered;
  filtered.resize(filtered_length);
  pixel_memory::PixelBytes scratch;
  if (filter == RowFilter::adaptive) scratch.resize(stride * 4);
  const std::uint8_t* previous = nullptr;
  for (std::uint32_t y = 0; y < image.height; ++y) {
    const std::uint8_t* current = image.row(y);
    const std::span<const std::uint8_t> above =
        previous == nullptr ? std::span<const std::uint8_t>() : std::span(previous, stride);
    const std::span<std::uint8_t> line(filtered.data() + (stride + 1) * y, stride + 1);
    if (filter == RowFilter::adaptive) {
      filter_row_adaptive(std::span(current, stride), above, line, scratch, bpp);
    } else {
      line[0] = static_cast<std::uint8_t>(PngFilter::none);
      std::memcpy(line.data() + 1, current, stride);
    }
    previous = current;
  }

  // Deflated into a buffer of the worst case, not cleared first (the stream takes a small part of it), then
  // copied out behind the chunk's length and type.
  pixel_memory::PixelBytes deflated;
  std::size_t length = 0;
  if (level <= 1) {
    // The fastest level: ISA-L's raw stream between the zlib header and the checksum.
    const std::size_t bound = fast_deflate_bound(filtered_length) + kZlibFraming;
    deflated.resize(bound);
    std::uint8_t* const stream = std::copy(kFastZlibHeader.begin(), kFastZlibHeader.end(), deflated.data());
    const std::size_t raw = fast_deflate(std::span<const std::uint8_t>(filtered.data(), filtered_length), stream,
                                         bound - kZlibFraming, true);
    if (raw == 0) return std::unexpected(write_failure("the compressor stopped early"));
    put_be32_at(stream + raw, libdeflate_adler32(1, filtered.data(), filtered_length));
    length = raw + kZlibFraming;
  } else {
    const std::size_t bound = libdeflate_zlib_compress_bound(compressor, filtered_length);
    deflated.resize(bound);
    length = libdeflate_zlib_compress(compressor, filtered.data(), filtered_length, deflated.data(), bound);
    if (length == 0) return std::unexpected(write_failure("the compressor stopped early"));
  }
  filtered = pixel_memory::PixelBytes();

  std::vector<std::uint8_t> out =
      png_signature_and_header(image.width, image.height, image.bit_depth, image.color_type);
  out.reserve(out.size() + length + 12 * (1 + length / kMaxIdatBytes) + 12);
  for (std::size_t at = 0; at < length; at += kMaxIdatBytes) {
    put_chunk(out, "IDAT",
              std::span<const std::uint8_t>(deflated.data() + at, std::min(kMaxIdatBytes, length - at)));
  }
  put_chunk(out, "IEND", {});
  return out;
}

}  // namespace velloquin::image_encode
