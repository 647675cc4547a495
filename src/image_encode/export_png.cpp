#include "image_encode/export_png.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <span>

#include <zlib.h>

#include <fmt/format.h>

#include "image_encode/png_row_filter.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::RgbaImage;

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
// CMF/FLG of a 32 KiB window at the fastest level (0x78 0x01: the check bits make 0x7801 a multiple of 31).
constexpr std::array<std::uint8_t, 2> kZlibHeader{0x78, 0x01};
// Filtered rows are handed to deflate in blocks of about this size.
constexpr std::size_t kDeflateBlock = 64 * 1024;

void put_be32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value >> 24));
  out.push_back(static_cast<std::uint8_t>(value >> 16));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
  out.push_back(static_cast<std::uint8_t>(value));
}

// Appends a chunk: length, type, data, CRC of type and data.
void put_chunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
  put_be32(out, static_cast<std::uint32_t>(data.size()));
  const std::size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = ::crc32_z(0L, out.data() + type_at, out.size() - type_at);
  put_be32(out, static_cast<std::uint32_t>(crc));
}

std::string failure(std::string_view reason) { return fmt::format("PNG encoding failed: {}", reason); }

struct DeflateStream {
  z_stream z{};
  bool ready = false;
  ~DeflateStream() {
    if (ready) ::deflateEnd(&z);
  }
};

}  // namespace

std::vector<std::uint8_t> export_png_head(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> out(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> ihdr;
  put_be32(ihdr, width);
  put_be32(ihdr, height);
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, adaptive filtering, no interlace
  put_chunk(out, "IHDR", ihdr);
  put_chunk(out, "IDAT", kZlibHeader);
  return out;
}

CodecResult<PngBand> encode_export_png_band(const RgbaImage& image, std::uint32_t first_row, std::uint32_t rows,
                                            bool last) {
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.width == 0 || image.height == 0) return std::unexpected(failure("the image has no pixels"));
  if (image.pixels.size() != stride * image.height) {
    return std::unexpected(failure("the pixel buffer does not match the image size"));
  }
  if (first_row > image.height || rows > image.height - first_row) {
    return std::unexpected(failure("the band lies outside the image"));
  }

  DeflateStream stream;
  if (::deflateInit2(&stream.z, Z_BEST_SPEED, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    return std::unexpected(failure("the compressor could not be set up"));
  }
  stream.ready = true;

  const std::size_t filtered_length = (stride + 1) * rows;
  PngBand band;
  band.length = filtered_length;
  // Room for the chunk's length and type in front; the deflated data follows directly.
  const uLong bound = ::deflateBound(&stream.z, static_cast<uLong>(filtered_length)) + 16;
  band.bytes.resize(8 + bound);
  stream.z.next_out = band.bytes.data() + 8;
  stream.z.avail_out = static_cast<uInt>(bound);

  const std::size_t rows_per_block = std::max<std::size_t>(1, kDeflateBlock / (stride + 1));
  std::vector<std::uint8_t> block((stride + 1) * std::min<std::size_t>(rows_per_block, std::max(rows, 1u)));
  std::vector<std::uint8_t> scratch(stride * 4);
  std::uint32_t adler = static_cast<std::uint32_t>(::adler32_z(0L, nullptr, 0));
  std::uint32_t row = first_row;
  const std::uint32_t end = first_row + rows;
  do {
    std::size_t filled = 0;
    for (std::size_t r = 0; r < rows_per_block && row < end; ++r, ++row) {
      const std::span<const std::uint8_t> current(image.pixels.data() + stride * row, stride);
      const std::span<const std::uint8_t> previous =
          row == 0 ? std::span<const std::uint8_t>() : std::span(image.pixels.data() + stride * (row - 1), stride);
      filter_row_adaptive(current, previous, std::span(block.data() + filled, stride + 1), scratch);
      filled += stride + 1;
    }
    adler = static_cast<std::uint32_t>(::adler32_z(adler, block.data(), filled));
    stream.z.next_in = block.data();
    stream.z.avail_in = static_cast<uInt>(filled);
    const bool final_block = row == end;
    const int flush = final_block ? (last ? Z_FINISH : Z_SYNC_FLUSH) : Z_NO_FLUSH;
    const int status = ::deflate(&stream.z, flush);
    // The output was sized by deflateBound, so every call must take all of its input, and the last
    // must end the stream (or, for a band in the middle, leave room after its flush).
    const bool complete = flush == Z_FINISH ? status == Z_STREAM_END : status == Z_OK && stream.z.avail_out != 0;
    if (!complete || stream.z.avail_in != 0) return std::unexpected(failure("the compressor stopped early"));
  } while (row < end);

  const std::size_t deflated = bound - stream.z.avail_out;
  if (deflated > std::numeric_limits<std::int32_t>::max()) return std::unexpected(failure("a band is too large"));
  band.bytes.resize(8 + deflated);
  const std::uint32_t length = static_cast<std::uint32_t>(deflated);
  const std::uint8_t head[8] = {static_cast<std::uint8_t>(length >> 24), static_cast<std::uint8_t>(length >> 16),
                                static_cast<std::uint8_t>(length >> 8),  static_cast<std::uint8_t>(length),
                                'I', 'D', 'A', 'T'};
  std::memcpy(band.bytes.data(), head, sizeof head);
  const uLong crc = ::crc32_z(0L, band.bytes.data() + 4, 4 + deflated);
  put_be32(band.bytes, static_cast<std::uint32_t>(crc));
  band.adler = adler;
  return band;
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

CodecResult<std::vector<std::uint8_t>> encode_export_png(const RgbaImage& image) {
  auto band = encode_export_png_band(image, 0, image.height, true);
  if (!band) return std::unexpected(std::move(band.error()));
  std::vector<std::uint8_t> out = export_png_head(image.width, image.height);
  out.insert(out.end(), band->bytes.begin(), band->bytes.end());
  const std::vector<std::uint8_t> tail = export_png_tail(band->adler);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace velloquin::image_encode
