#include "image_decode/webp_codec.hpp"

#include <vector>

#include <webp/decode.h>

#include "image_decode/codec_text.hpp"
#include "pixel_memory/allocation_budget.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::string_view kWebp = "WebP";

std::string_view status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OK:
      return "no error";
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_SUSPENDED:
      return "decoding suspended";
    case VP8_STATUS_USER_ABORT:
      return "decoding aborted";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
  }
  return "unknown error";
}

std::string failure(VP8StatusCode status) {
  return codec_failure(kWebp, status_text(status));
}

// libwebp decodes from memory only. A file is read whole, its bytes charged to the budget
// as they arrive, so a file that grew after its size was checked cannot pass the limit.
CodecResult<pixel_memory::PixelBytes> read_all(std::FILE* file, std::uint64_t reported_size,
                                               pixel_memory::AllocationBudget& budget,
                                               const DecodeLimits& limits) {
  constexpr std::size_t kChunk = 1 << 20;
  pixel_memory::PixelBytes data;
  // Room for what the file system reported, within the limit, so that the buffer need not grow; the
  // bytes are still charged as they arrive.
  if (reported_size < limits.max_alloc_bytes) data.reserve(static_cast<std::size_t>(reported_size) + kChunk);
  for (;;) {
    if (!budget.try_charge(kChunk)) {
      return std::unexpected(allowance_exhausted_failure(kWebp, limits));
    }
    const std::size_t old = data.size();
    data.resize(old + kChunk);
    const std::size_t got = std::fread(data.data() + old, 1, kChunk, file);
    data.resize(old + got);
    budget.release(kChunk - got);
    if (got < kChunk) break;
  }
  if (std::ferror(file)) return std::unexpected(codec_failure(kWebp, "the file could not be read"));
  return data;
}

// Working memory of libwebp beyond the output buffer: a lossless image keeps a 32-bit
// ARGB copy of every pixel (plus a few rows of cache); a lossy image with alpha keeps a
// full alpha plane and, when that plane is itself lossless, its ARGB rows; a lossy image
// keeps a handful of rows.
std::uint64_t working_bytes(const WebPBitstreamFeatures& f) {
  const std::uint64_t w = static_cast<std::uint32_t>(f.width);
  const std::uint64_t h = static_cast<std::uint32_t>(f.height);
  if (f.format == 2) return image_bytes(w, h, 4) + w * 64 * 4;
  std::uint64_t bytes = w * 64 * 4;
  if (f.has_alpha) bytes += image_bytes(w, h, 1) + w * 64 * 4;
  return bytes;
}

}  // namespace

CodecResult<ValidatedSize> webp_read_size(const EncodedInput& input) {
  std::vector<std::uint8_t> head;
  std::span<const std::uint8_t> bytes = input.bytes;
  if (input.file != nullptr) {
    // The bitstream headers sit in the first few dozen bytes; this is plenty.
    head.resize(kHeaderReadBytes);
    head.resize(std::fread(head.data(), 1, head.size(), input.file));
    if (std::ferror(input.file)) return std::unexpected(codec_failure(kWebp, "the file could not be read"));
    bytes = head;
  }
  WebPBitstreamFeatures features{};
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return std::unexpected(failure(status));
  return ValidatedSize{static_cast<std::uint32_t>(features.width),
                       static_cast<std::uint32_t>(features.height)};
}

CodecResult<DecodedImage> webp_decode(const EncodedInput& input, ValidatedSize expected,
                                      const DecodeLimits& limits) {
  pixel_memory::AllocationBudget budget(limits.max_alloc_bytes);
  pixel_memory::PixelBytes file_bytes;
  std::span<const std::uint8_t> bytes = input.bytes;
  if (input.file != nullptr) {
    auto read = read_all(input.file, input.file_size, budget, limits);
    if (!read) return std::unexpected(std::move(read.error()));
    file_bytes = std::move(*read);
    bytes = file_bytes;
  }

  WebPDecoderConfig config;
  if (!WebPInitDecoderConfig(&config))
    return std::unexpected(codec_failure(kWebp, "library version mismatch"));
  const VP8StatusCode header = WebPGetFeatures(bytes.data(), bytes.size(), &config.input);
  if (header != VP8_STATUS_OK) return std::unexpected(failure(header));
  const WebPBitstreamFeatures& f = config.input;
  const auto width = static_cast<std::uint32_t>(f.width);
  const auto height = static_cast<std::uint32_t>(f.height);
  if (width > limits.max_width || height > limits.max_height) {
    return std::unexpected(dimension_limit_failure(kWebp, width, height, limits));
  }
  if (width != expected.width || height != expected.height) {
    return std::unexpected(std::string(kDimensionMismatchDetail));
  }
  if (f.has_animation) return std::unexpected(failure(VP8_STATUS_UNSUPPORTED_FEATURE));

  const ColorType color = f.has_alpha ? ColorType::rgba8 : ColorType::rgb8;
  const std::uint64_t stride = std::uint64_t{width} * channel_count(color);
  const std::uint64_t out_bytes = image_bytes(width, height, channel_count(color));
  const std::uint64_t needed = out_bytes + working_bytes(f);
  if (!budget.try_charge(needed)) {
    return std::unexpected(allocation_limit_failure(kWebp, needed, limits));
  }

  DecodedImage image;
  image.width = width;
  image.height = height;
  image.color = color;
  image.samples8.resize(out_bytes);
  config.output.colorspace = f.has_alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image.samples8.data();
  config.output.u.RGBA.stride = static_cast<int>(stride);
  config.output.u.RGBA.size = image.samples8.size();
  const VP8StatusCode status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (status != VP8_STATUS_OK) return std::unexpected(failure(status));
  return image;
}

}  // namespace velloquin::image_decode
