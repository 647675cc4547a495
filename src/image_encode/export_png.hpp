#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "image_decode/codec_types.hpp"
#include "image_decode/rgba_image.hpp"

// The PNG files of an export: 8-bit RGBA (colour type 6), every row with the adaptive filter of
// png_row_filter.hpp, deflated at the fastest level (fast_deflate.hpp). The stream is written by our own
// chunk writer.
namespace velloquin::image_encode {

using image_decode::CodecResult;

// The whole file of one image.
CodecResult<std::vector<std::uint8_t>> encode_export_png(const image_decode::RgbaImage& image);
// The same for an image whose rows lie `stride` bytes apart in a larger buffer (a cell of a sprite sheet).
CodecResult<std::vector<std::uint8_t>> encode_export_png(std::uint32_t width, std::uint32_t height,
                                                         const std::uint8_t* pixels, std::size_t stride);

// The same file in pieces, for an image large enough to be worth encoding on several threads: the head,
// then the bands of rows in order, each encoded on its own (any thread, any order), then the tail with the
// checksums of the bands combined in order. The bands are the deflate stream cut at byte boundaries, so
// together they make one ordinary PNG.
struct PngBand {
  // One IDAT chunk.
  pixel_memory::PixelBytes bytes;
  // Adler-32 of the band's filtered rows, and their length.
  std::uint32_t adler = 1;
  std::uint64_t length = 0;
};

// Signature, IHDR and the start of the deflate stream.
std::vector<std::uint8_t> export_png_head(std::uint32_t width, std::uint32_t height);

// Rows first_row to first_row + rows - 1; `last` ends the deflate stream.
CodecResult<PngBand> encode_export_png_band(const image_decode::RgbaImage& image, std::uint32_t first_row,
                                            std::uint32_t rows, bool last);

// The same over an image that is not in one buffer: `row(y)` gives row y's width × 4 bytes. The band reads
// its own rows and the one above its first.
struct PngRows {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::function<const std::uint8_t*(std::uint32_t y)> row;
};
CodecResult<PngBand> encode_export_png_band(const PngRows& image, std::uint32_t first_row, std::uint32_t rows,
                                            bool last);

// What encoding a band of an image of this width holds besides the band's own bytes: the compressor, its
// input block and the filter's scratch rows.
std::uint64_t export_png_band_working_bytes(std::uint32_t width);

// The checksum of two bands' data one after the other.
std::uint32_t combine_band_adler(std::uint32_t first, std::uint32_t second, std::uint64_t second_length);

// The stream's checksum over all bands, and IEND.
std::vector<std::uint8_t> export_png_tail(std::uint32_t adler);

}  // namespace velloquin::image_encode
