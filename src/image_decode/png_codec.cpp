#include "image_decode/png_codec.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include <spng.h>

#include "error/io_error.hpp"
#include "image_decode/codec_text.hpp"
#include "image_decode/plain_png.hpp"
#include "pixel_memory/allocation_budget.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::string_view kPng = "PNG";

struct ContextDeleter {
  void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

spng_alloc counting_allocator() {
  spng_alloc alloc{};
  alloc.malloc_fn = pixel_memory::budget_malloc;
  alloc.realloc_fn = pixel_memory::budget_realloc;
  alloc.calloc_fn = pixel_memory::budget_calloc;
  alloc.free_fn = pixel_memory::budget_free;
  return alloc;
}

std::string failure(int error) {
  return codec_failure(kPng, spng_strerror(error));
}

int attach(spng_ctx* ctx, const EncodedInput& input) {
  if (input.file != nullptr) return spng_set_png_file(ctx, input.file);
  // libspng refuses an empty buffer as an argument error; it is an empty stream.
  if (input.bytes.empty()) return SPNG_IO_EOF;
  return spng_set_png_buffer(ctx, input.bytes.data(), input.bytes.size());
}

// The layout we hand out for a PNG and the libspng format that yields it directly.
struct Target {
  ColorType color;
  int format;
  int flags;
};

Target target_for(const spng_ihdr& ihdr, bool has_trns) {
  const bool deep = ihdr.bit_depth == 16;
  switch (ihdr.color_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE:
      if (has_trns) {
        return deep ? Target{ColorType::grey_alpha16, SPNG_FMT_GA16, SPNG_DECODE_TRNS}
                    : Target{ColorType::grey_alpha8, SPNG_FMT_GA8, SPNG_DECODE_TRNS};
      }
      return deep ? Target{ColorType::grey16, SPNG_FMT_PNG, 0} : Target{ColorType::grey8, SPNG_FMT_G8, 0};
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return Target{deep ? ColorType::grey_alpha16 : ColorType::grey_alpha8, SPNG_FMT_PNG, 0};
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return deep ? Target{ColorType::rgba16, SPNG_FMT_RGBA16, 0}
                  : Target{ColorType::rgba8, SPNG_FMT_RGBA8, 0};
    case SPNG_COLOR_TYPE_INDEXED:
      return has_trns ? Target{ColorType::rgba8, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS}
                      : Target{ColorType::rgb8, SPNG_FMT_RGB8, 0};
    default:  // truecolour
      if (has_trns) {
        return deep ? Target{ColorType::rgba16, SPNG_FMT_RGBA16, SPNG_DECODE_TRNS}
                    : Target{ColorType::rgba8, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS};
      }
      return deep ? Target{ColorType::rgb16, SPNG_FMT_PNG, 0} : Target{ColorType::rgb8, SPNG_FMT_RGB8, 0};
  }
}

// Files up to this size are read whole for decode_plain_png; larger ones go to libspng directly.
constexpr std::size_t kPlainReadLimit = 64u << 20;

// The rest of an open file, from where it stands, when it ends within kPlainReadLimit bytes. The buffer is
// first sized by what the file system reported (and a byte more, so that the end is seen without growing
// it), but the file is read to its end whatever it said.
std::optional<pixel_memory::PixelBytes> read_rest(std::FILE* file, std::uint64_t reported_rest) {
  pixel_memory::PixelBytes bytes;
  bytes.resize(reported_rest == 0
                   ? std::size_t{64} << 10
                   : static_cast<std::size_t>(std::min<std::uint64_t>(reported_rest, kPlainReadLimit) + 1));
  std::size_t n = 0;
  for (;;) {
    if (n == bytes.size()) {
      if (bytes.size() > kPlainReadLimit) return std::nullopt;
      bytes.resize(bytes.size() * 2);
    }
    const std::size_t got = std::fread(bytes.data() + n, 1, bytes.size() - n, file);
    n += got;
    if (got == 0) break;
  }
  if (std::ferror(file) || n > kPlainReadLimit) return std::nullopt;
  bytes.resize(n);
  return bytes;
}

// decode_plain_png over the input; for a file that it leaves to libspng, the file is put back where it
// was. Nothing but that repositioning can fail here.
CodecResult<std::optional<DecodedImage>> try_plain(const EncodedInput& input, ValidatedSize expected,
                                                   const DecodeLimits& limits) {
  if (input.file == nullptr) return decode_plain_png(input.bytes, expected, limits);
  // The bytes the file was read into already are those a read now would give; a file they do not
  // decode is left, where it stands, to libspng.
  if (!input.whole_file.empty()) return decode_plain_png(input.whole_file, expected, limits);
  const long start = std::ftell(input.file);
  if (start < 0) return std::nullopt;
  const auto at = static_cast<std::uint64_t>(start);
  std::optional<pixel_memory::PixelBytes> bytes =
      read_rest(input.file, input.file_size > at ? input.file_size - at : 0);
  std::optional<DecodedImage> image;
  if (bytes) image = decode_plain_png(*bytes, expected, limits);
  if (image) return image;
  std::clearerr(input.file);
  errno = 0;
  if (std::fseek(input.file, start, SEEK_SET) != 0) {
    return std::unexpected(error::IoError::last_os_error().display());
  }
  return std::nullopt;
}

}  // namespace

CodecResult<ValidatedSize> png_read_size(const EncodedInput& input) {
  Context ctx(spng_ctx_new(0));
  if (!ctx) return std::unexpected(failure(SPNG_EMEM));
  if (int err = attach(ctx.get(), input)) return std::unexpected(failure(err));
  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) return std::unexpected(failure(err));
  return ValidatedSize{ihdr.width, ihdr.height};
}

CodecResult<DecodedImage> png_decode(const EncodedInput& input, ValidatedSize expected,
                                     const DecodeLimits& limits) {
  const auto given_up = [&] { return limits.give_up && limits.give_up(); };
  if (given_up()) return std::unexpected(std::string(kDecodeGivenUpDetail));
  CodecResult<std::optional<DecodedImage>> plain = try_plain(input, expected, limits);
  if (!plain) return std::unexpected(std::move(plain.error()));
  if (*plain) return std::move(**plain);
  // A plain decode that was given up is not tried again by the general decoder.
  if (given_up()) return std::unexpected(std::string(kDecodeGivenUpDetail));
  return png_decode_general(input, expected, limits);
}

CodecResult<DecodedImage> png_decode_general(const EncodedInput& input, ValidatedSize expected,
                                             const DecodeLimits& limits) {
  pixel_memory::AllocationBudget budget(limits.max_alloc_bytes);
  pixel_memory::ScopedAllocationBudget scope(budget);
  spng_alloc alloc = counting_allocator();
  // The context and everything libspng allocates (chunk data, zlib state, rows) is charged
  // to the budget; the output buffer is charged before it is allocated.
  Context ctx(spng_ctx_new2(&alloc, 0));
  if (!ctx) return std::unexpected(allowance_exhausted_failure(kPng, limits));
  spng_set_image_limits(ctx.get(), limits.max_width, limits.max_height);
  if (int err = attach(ctx.get(), input)) return std::unexpected(failure(err));

  spng_ihdr ihdr{};
  if (int err = spng_get_ihdr(ctx.get(), &ihdr)) {
    if (err == SPNG_EMEM) return std::unexpected(allowance_exhausted_failure(kPng, limits));
    return std::unexpected(failure(err));
  }
  if (ihdr.width != expected.width || ihdr.height != expected.height) {
    return std::unexpected(std::string(kDimensionMismatchDetail));
  }

  // The layout without a tRNS chunk is the smallest this image can decode to: refuse it
  // before libspng reads the chunks ahead of the image data.
  const unsigned base_channels = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE         ? 1
                                 : ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                 : ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                                                                                      : 3;
  const std::uint64_t least_bytes =
      image_bytes(ihdr.width, ihdr.height, base_channels * (ihdr.bit_depth == 16 ? 2u : 1u));
  if (least_bytes > budget.remaining()) {
    return std::unexpected(allocation_limit_failure(kPng, least_bytes, limits));
  }

  spng_trns trns{};
  const int trns_status = spng_get_trns(ctx.get(), &trns);
  if (trns_status != 0 && trns_status != SPNG_ECHUNKAVAIL) {
    if (trns_status == SPNG_EMEM) return std::unexpected(allowance_exhausted_failure(kPng, limits));
    return std::unexpected(failure(trns_status));
  }
  const Target target = target_for(ihdr, trns_status == 0);

  DecodedImage image;
  image.width = ihdr.width;
  image.height = ihdr.height;
  image.color = target.color;
  const std::uint64_t sample_bytes = is_16_bit(target.color) ? 2 : 1;
  const std::uint64_t out_bytes =
      image_bytes(ihdr.width, ihdr.height, channel_count(target.color) * sample_bytes);
  std::size_t spng_bytes = 0;
  if (int err = spng_decoded_image_size(ctx.get(), target.format, &spng_bytes))
    return std::unexpected(failure(err));
  if (spng_bytes != out_bytes) return std::unexpected(codec_failure(kPng, "unexpected decoded image size"));
  if (!budget.try_charge(out_bytes)) {
    return std::unexpected(allocation_limit_failure(kPng, out_bytes, limits));
  }
  void* out = nullptr;
  if (is_16_bit(target.color)) {
    image.samples16.resize(out_bytes / 2);
    out = image.samples16.data();
  } else {
    image.samples8.resize(out_bytes);
    out = image.samples8.data();
  }
  if (int err = spng_decode_image(ctx.get(), out, spng_bytes, target.format, target.flags)) {
    if (err == SPNG_EMEM) return std::unexpected(allowance_exhausted_failure(kPng, limits));
    return std::unexpected(failure(err));
  }
  // libspng stops reading once the last row is decoded, before the checksum of the chunk that held the
  // image's last bytes: a damaged last IDAT would pass with the damage in its samples. Reading on over
  // the rest of the file compares it. Anything else that reading meets (a missing IEND, bytes after it)
  // says nothing against the samples and leaves the image as it was.
  if (spng_decode_chunks(ctx.get()) == SPNG_ECHUNK_CRC) return std::unexpected(failure(SPNG_ECHUNK_CRC));
  return image;
}

}  // namespace velloquin::image_decode
