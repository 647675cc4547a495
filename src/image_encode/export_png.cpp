#include "image_encode/export_png.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include <libdeflate.h>
#include <zlib.h>

#include <fmt/format.h>

#include "image_encode/fast_deflate.hpp"
#include "image_encode/png_row_filter.hpp"
#include "image_encode/png_writer.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::RgbaImage;

// Filtered rows are handed to the compressor in blocks of about this size.
constexpr std::size_t kDeflateBlock = 64 * 1024;

std::string failed(std::string_view reason) {
  return fmt::format("PNG encoding failed: {}", reason);
}

// The signature and IHDR of 8-bit RGBA, and with `stream_start` the zlib header that the bands continue.
std::vector<std::uint8_t> export_png_head(std::uint32_t width, std::uint32_t height, bool stream_start) {
  std::vector<std::uint8_t> out = png_signature_and_header(width, height, 8, 6);
  if (stream_start) put_chunk(out, "IDAT", kFastZlibHeader);
  return out;
}

// The thread's target for a band's stream: room for the worst case, of which a band's stream takes a small
// part (a sheet is mostly transparent). Heap memory in small pages, so that only the pages a stream has
// reached are ever touched; the chunk handed on is then made to the stream's size.
std::uint8_t* deflate_target(std::size_t bytes) {
  thread_local std::unique_ptr<std::uint8_t[]> target;
  thread_local std::size_t size = 0;
  if (size < bytes) {
    target.reset();
    size = 0;
    target.reset(new std::uint8_t[bytes]);
    size = bytes;
  }
  return target.get();
}

}  // namespace

std::vector<std::uint8_t> export_png_head(std::uint32_t width, std::uint32_t height) {
  return export_png_head(width, height, true);
}

CodecResult<PngBand> encode_export_png_band(const RgbaImage& image, std::uint32_t first_row,
                                            std::uint32_t rows, bool last) {
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.width == 0 || image.height == 0) return std::unexpected(failed("the image has no pixels"));
  if (image.pixels.size() != stride * image.height) {
    return std::unexpected(failed("the pixel buffer does not match the image size"));
  }
  const PngRows rows_of{image.width, image.height,
                        [&](std::uint32_t y) { return image.pixels.data() + stride * y; }};
  return encode_export_png_band(rows_of, first_row, rows, last);
}

CodecResult<PngBand> encode_export_png_band(const PngRows& image, std::uint32_t first_row, std::uint32_t rows,
                                            bool last) {
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.width == 0 || image.height == 0) return std::unexpected(failed("the image has no pixels"));
  if (first_row > image.height || rows > image.height - first_row) {
    return std::unexpected(failed("the band lies outside the image"));
  }

  const std::size_t filtered_length = (stride + 1) * rows;
  // Deflated into the thread's target, with room for the worst case that is not cleared first, then copied
  // into the chunk behind its length and type. The rows are filtered and handed over a block at a time;
  // the working buffers are written before they are read, so they are not cleared either.
  constexpr std::size_t kChunkHead = 8;
  const std::size_t bound = fast_deflate_bound(filtered_length);
  std::uint8_t* const stream = deflate_target(bound);
  FastDeflatePiece piece(stream, bound);

  const std::size_t rows_per_block = std::max<std::size_t>(1, kDeflateBlock / (stride + 1));
  pixel_memory::PixelBytes block;
  block.resize((stride + 1) * std::min<std::size_t>(rows_per_block, std::max(rows, 1u)));
  pixel_memory::PixelBytes scratch;
  scratch.resize(stride * 4);
  std::uint32_t adler = 1;
  std::uint32_t row = first_row;
  const std::uint32_t end = first_row + rows;
  while (row < end) {
    std::size_t filled = 0;
    for (std::size_t r = 0; r < rows_per_block && row < end; ++r, ++row) {
      const std::span<const std::uint8_t> current(image.row(row), stride);
      const std::span<const std::uint8_t> previous =
          row == 0 ? std::span<const std::uint8_t>() : std::span(image.row(row - 1), stride);
      filter_row_adaptive(current, previous, std::span(block.data() + filled, stride + 1), scratch);
      filled += stride + 1;
    }
    adler = libdeflate_adler32(adler, block.data(), filled);
    if (!piece.add(std::span<const std::uint8_t>(block.data(), filled))) break;
  }
  const std::size_t deflated = piece.finish(last);
  if (deflated == 0) return std::unexpected(failed("the compressor stopped early"));
  if (deflated > std::numeric_limits<std::int32_t>::max())
    return std::unexpected(failed("a band is too large"));
  const std::uint32_t length = static_cast<std::uint32_t>(deflated);
  pixel_memory::PixelBytes chunk(kChunkHead + deflated + 4);
  std::memcpy(chunk.data() + kChunkHead, stream, deflated);
  const std::uint8_t head[kChunkHead] = {static_cast<std::uint8_t>(length >> 24),
                                         static_cast<std::uint8_t>(length >> 16),
                                         static_cast<std::uint8_t>(length >> 8),
                                         static_cast<std::uint8_t>(length),
                                         'I',
                                         'D',
                                         'A',
                                         'T'};
  std::memcpy(chunk.data(), head, kChunkHead);
  const std::uint32_t crc = libdeflate_crc32(0, chunk.data() + 4, 4 + deflated);
  std::uint8_t* tail = chunk.data() + kChunkHead + deflated;
  for (int k = 0; k < 4; ++k) tail[k] = static_cast<std::uint8_t>(crc >> (24 - 8 * k));
  PngBand band;
  band.length = filtered_length;
  band.bytes = std::move(chunk);
  band.adler = adler;
  return band;
}

std::uint64_t export_png_band_working_bytes(std::uint32_t width) {
  const std::uint64_t stride = std::uint64_t{width} * 4;
  return fast_deflate_state_bytes() + std::max<std::uint64_t>(kDeflateBlock, stride + 1) + stride * 4;
}

std::uint32_t combine_band_adler(std::uint32_t first, std::uint32_t second, std::uint64_t second_length) {
  return static_cast<std::uint32_t>(
      ::adler32_combine64(first, second, static_cast<z_off64_t>(second_length)));
}

std::vector<std::uint8_t> export_png_tail(std::uint32_t adler) {
  std::vector<std::uint8_t> checksum;
  put_be32(checksum, adler);
  std::vector<std::uint8_t> out;
  put_chunk(out, "IDAT", checksum);
  put_chunk(out, "IEND", {});
  return out;
}

// A whole image goes through the one PNG writer, at the fastest level.
CodecResult<std::vector<std::uint8_t>> encode_export_png(const RgbaImage& image) {
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.width == 0 || image.height == 0) return std::unexpected(failed("the image has no pixels"));
  if (image.pixels.size() != stride * image.height) {
    return std::unexpected(failed("the pixel buffer does not match the image size"));
  }
  return encode_export_png(image.width, image.height, image.pixels.data(), stride);
}

CodecResult<std::vector<std::uint8_t>> encode_export_png(std::uint32_t width, std::uint32_t height,
                                                         const std::uint8_t* pixels, std::size_t stride) {
  if (width == 0 || height == 0) return std::unexpected(failed("the image has no pixels"));
  const PngSource rows{width, height, 8, 6,
                       [pixels, stride](std::uint32_t y) { return pixels + std::size_t{y} * stride; }};
  return write_png(rows, RowFilter::adaptive, 1);
}

}  // namespace velloquin::image_encode
