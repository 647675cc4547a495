/*
 * Turns decoded images into PNG bytes, in memory or in a file. The two encode() overloads check
 * the pixel buffer against the image size, describe it as a PngSource whose row callback hands out
 * one row at a time, and pass that to write_png with a filter and level picked from the
 * PngCompression. The callbacks point into the caller's image, which must stay alive and unchanged
 * until encode() returns. The file functions encode first and open their target only once the
 * whole PNG exists, so a failed encode leaves an existing file as it was.
 */
#include "image_encode/png_encoder.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include <fmt/format.h>

#include "error/io_error.hpp"
#include "image_encode/png_writer.hpp"
#include "platform/file_writer.hpp"

namespace velloquin::image_encode {
namespace {

using image_decode::ColorType;
using image_decode::DecodedImage;
using image_decode::RgbaImage;

// libdeflate's levels for zlib's default and fastest.
constexpr int kStandardLevel = 6;
constexpr int kFastLevel = 1;

struct FileCloser {
  void operator()(std::FILE* file) const {
    if (file != nullptr) std::fclose(file);
  }
};

std::string failure(std::string_view reason) {
  return fmt::format("PNG encoding failed: {}", reason);
}

// write_png derives the channel count, and from it the row length, back from this code, so the two
// mappings must stay inverse: two channels give 4 here, and 4 gives two channels there.
std::uint8_t png_color_type(ColorType color) {
  switch (image_decode::channel_count(color)) {
    case 1:
      return 0;
    case 2:
      return 4;
    case 3:
      return 2;
    default:
      return 6;
  }
}

RowFilter filter_for(PngCompression compression) {
  return compression == PngCompression::fastest ? RowFilter::none : RowFilter::adaptive;
}

// fast and fastest share level 1, which write_png sends through fast_deflate; they differ only in
// filter_for().
int level_for(PngCompression compression) {
  return compression == PngCompression::standard ? kStandardLevel : kFastLevel;
}

// 16-bit samples in native order become the file's big-endian rows, two rows at a time: the writer reads
// the row above while it filters the next.
class BigEndianRows {
 public:
  BigEndianRows(const std::uint16_t* samples, std::size_t row_samples)
      : samples_(samples),
        row_samples_(row_samples),
        rows_{std::vector<std::uint8_t>(row_samples * 2), std::vector<std::uint8_t>(row_samples * 2)} {}

  // Rows must be asked for in order: row 2 reuses the buffer of row 0, so a returned pointer holds
  // its row only until the second call after it.
  const std::uint8_t* operator()(std::uint32_t y) {
    std::vector<std::uint8_t>& row = rows_[y % 2];
    const std::uint16_t* in = samples_ + std::size_t{y} * row_samples_;
    for (std::size_t i = 0; i < row_samples_; ++i) {
      // Shifting gives the same bytes on a host of either endianness: 0x1234 is stored as 0x12,
      // 0x34.
      row[2 * i] = static_cast<std::uint8_t>(in[i] >> 8);
      row[2 * i + 1] = static_cast<std::uint8_t>(in[i]);
    }
    return row.data();
  }

 private:
  const std::uint16_t* samples_;
  std::size_t row_samples_;
  std::array<std::vector<std::uint8_t>, 2> rows_;
};

CodecResult<std::vector<std::uint8_t>> encode(const DecodedImage& image, PngCompression compression) {
  if (image.width == 0 || image.height == 0) return std::unexpected(failure("the image has no pixels"));
  const bool deep = image_decode::is_16_bit(image.color);
  // The row callbacks do no bounds checks of their own, so a buffer of the wrong size has to be
  // turned away here.
  if ((deep ? image.samples16.size() : image.samples8.size()) != image.sample_count()) {
    return std::unexpected(failure("the pixel buffer does not match the image size"));
  }
  // Counted in samples, not bytes; widening the width first keeps the product from wrapping at 32
  // bits.
  const std::size_t row_samples = std::size_t{image.width} * image_decode::channel_count(image.color);
  PngSource rows{
      image.width, image.height, static_cast<std::uint8_t>(deep ? 16 : 8), png_color_type(image.color), {}};
  if (deep) {
    rows.row = BigEndianRows(image.samples16.data(), row_samples);
  } else {
    const std::uint8_t* samples = image.samples8.data();
    // With 8-bit samples a row's bytes are its samples, so the writer reads the image in place.
    rows.row = [samples, row_samples](std::uint32_t y) { return samples + std::size_t{y} * row_samples; };
  }
  return write_png(rows, filter_for(compression), level_for(compression));
}

CodecResult<std::vector<std::uint8_t>> encode(const RgbaImage& image, PngCompression compression) {
  if (image.width == 0 || image.height == 0) return std::unexpected(failure("the image has no pixels"));
  const std::size_t stride = std::size_t{image.width} * 4;
  if (image.pixels.size() != stride * image.height) {
    return std::unexpected(failure("the pixel buffer does not match the image size"));
  }
  const std::uint8_t* pixels = image.pixels.data();
  const PngSource rows{image.width, image.height, 8, 6,
                       [pixels, stride](std::uint32_t y) { return pixels + std::size_t{y} * stride; }};
  return write_png(rows, filter_for(compression), level_for(compression));
}

CodecResult<void> write_file(const std::filesystem::path& path,
                             CodecResult<std::vector<std::uint8_t>>&& png) {
  if (!png) return std::unexpected(std::move(png.error()));
  errno = 0;
  // "e": close-on-exec, so a tool started while the file is being written never inherits it.
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wbe"));
  if (!file) return std::unexpected(error::IoError::last_os_error().display());
  // A short write that sets no errno is then reported as EIO, not as a stale error from an earlier
  // call.
  errno = 0;
  if (std::fwrite(png->data(), 1, png->size(), file.get()) != png->size()) {
    return std::unexpected(error::IoError::from_errno(errno != 0 ? errno : EIO).display());
  }
  errno = 0;
  // fclose writes out what is still buffered, so a full disk may show only here. release() comes
  // first so that FileCloser does not close the file a second time.
  if (std::fclose(file.release()) != 0) return std::unexpected(error::IoError::last_os_error().display());
  return {};
}

}  // namespace

CodecResult<std::vector<std::uint8_t>> encode_png(const DecodedImage& image, PngCompression compression) {
  return encode(image, compression);
}

CodecResult<std::vector<std::uint8_t>> encode_png(const RgbaImage& image, PngCompression compression) {
  return encode(image, compression);
}

CodecResult<void> write_png_file(const std::filesystem::path& path, const DecodedImage& image,
                                 PngCompression compression) {
  return write_file(path, encode(image, compression));
}

CodecResult<void> write_png_file(const std::filesystem::path& path, const RgbaImage& image,
                                 PngCompression compression) {
  return write_file(path, encode(image, compression));
}

CodecResult<void> write_png_file_at(const platform::DirectoryHandle& folder,
                                    const std::filesystem::path& name, const DecodedImage& image,
                                    PngCompression compression) {
  auto png = encode(image, compression);
  if (!png) return std::unexpected(std::move(png.error()));
  auto writer = platform::FileWriter::create_at(folder, name);
  if (!writer) return std::unexpected(writer.error().display());
  if (auto written = writer->write(*png); !written) return std::unexpected(written.error().display());
  // Closed explicitly so that a failure at this point reaches the caller.
  if (auto closed = writer->close(); !closed) return std::unexpected(closed.error().display());
  return {};
}

}  // namespace velloquin::image_encode
