#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "image_decode/codec_types.hpp"

// Our own PNG writer: signature, IHDR, the filtered rows deflated in one call (fast_deflate.hpp at the
// fastest level, libdeflate at the others), IEND. It
// serves the export (8-bit RGBA, adaptive filters, the fastest level) and every other PNG the program
// writes (workspace frames and thumbnails, previews), in the image's own colour type and bit depth.
namespace velloquin::image_encode {

using image_decode::CodecResult;

enum class RowFilter : std::uint8_t {
  adaptive,  // the cheapest of the five filters for each row
  none,      // the rows as they are
};

struct PngSource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t bit_depth = 8;   // 8 or 16
  std::uint8_t color_type = 6;  // PNG's: 0 grey, 2 RGB, 4 grey with alpha, 6 RGBA
  // Row y as the file holds it (16-bit samples big-endian), width × bytes-per-pixel bytes. The row given for
  // y - 1 must stay readable until row y + 1 is asked for.
  std::function<const std::uint8_t*(std::uint32_t y)> row;
};

// The whole file. `level` is 1 (fastest) to 12, as libdeflate's levels.
CodecResult<std::vector<std::uint8_t>> write_png(const PngSource& image, RowFilter filter, int level);

// The most that write_png holds beside the image for one of this size, `bytes_per_pixel` as its rows hold
// them, at any level: the filtered rows and the deflate room of their worst case, and then that room and
// the file it is copied into.
std::uint64_t png_working_bytes(std::uint32_t width, std::uint32_t height, unsigned bytes_per_pixel);

// The pieces of a file for writers of their own (export_png.hpp's bands).
void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value);
// Appends a chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data);
// The signature and IHDR.
std::vector<std::uint8_t> png_signature_and_header(std::uint32_t width, std::uint32_t height,
                                                   std::uint8_t bit_depth, std::uint8_t color_type);

}  // namespace velloquin::image_encode
