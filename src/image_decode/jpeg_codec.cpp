#include "image_decode/jpeg_codec.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it, and jerror.h needs jpeglib.h.
#include <jpeglib.h>

#include <jerror.h>

#include "image_decode/codec_text.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::string_view kJpeg = "JPEG";

// A progressive file can ask for any number of scans, each a pass over the whole image;
// real encoders write about ten. Beyond this many the file is refused as hostile.
constexpr int kMaxScans = 500;

// libjpeg reports a fatal error by calling error_exit, which must not return: ours jumps
// back to the setjmp of the phase that is running. Only plain C state lives between a
// setjmp and the jump, so nothing with a destructor is skipped.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

struct Session {
  jpeg_decompress_struct cinfo;
  ErrorManager error;
  jpeg_progress_mgr progress;
  bool created;
};

[[noreturn]] void fail_exit(j_common_ptr cinfo) {
  auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, error->message);
  std::longjmp(error->jump, 1);
}

// Warnings that mean the entropy-coded data is damaged or missing: the rest of the
// picture would be invented, so they end the decode. Others (extraneous bytes before a
// marker, unknown JFIF revisions) are benign and stay silent.
bool is_damage_warning(int code) {
  switch (code) {
    case JWRN_JPEG_EOF:
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_MUST_RESYNC:
    case JWRN_NOT_SEQUENTIAL:
    case JWRN_BOGUS_PROGRESSION:
      return true;
    default:
      return false;
  }
}

void on_message(j_common_ptr cinfo, int level) {
  if (level < 0 && is_damage_warning(cinfo->err->msg_code)) fail_exit(cinfo);
}

void no_output(j_common_ptr) {}

void on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* dinfo = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (dinfo->input_scan_number > kMaxScans) {
    auto* error = reinterpret_cast<ErrorManager*>(cinfo->err);
    error->base.msg_code = 0;
    std::snprintf(error->message, sizeof error->message, "the image has more than %d scans", kMaxScans);
    std::longjmp(error->jump, 1);
  }
}

void prepare(Session& s) {
  std::memset(&s, 0, sizeof s);
  s.cinfo.err = jpeg_std_error(&s.error.base);
  s.error.base.error_exit = fail_exit;
  s.error.base.emit_message = on_message;
  s.error.base.output_message = no_output;
  s.progress.progress_monitor = on_progress;
}

void finish(Session& s) {
  if (s.created) jpeg_destroy_decompress(&s.cinfo);
  s.created = false;
}

// Phase one: create the decompressor and read the header.
bool read_header(Session& s, const EncodedInput& input) {
  if (setjmp(s.error.jump)) return false;
  s.created = true;
  jpeg_create_decompress(&s.cinfo);
  s.cinfo.progress = &s.progress;
  if (input.file != nullptr) {
    jpeg_stdio_src(&s.cinfo, input.file);
  } else {
    const auto size = static_cast<unsigned long>(
        std::min<std::size_t>(input.bytes.size(), std::numeric_limits<unsigned long>::max()));
    jpeg_mem_src(&s.cinfo, input.bytes.data(), size);
  }
  jpeg_read_header(&s.cinfo, TRUE);
  return true;
}

// Phase two: decode every scanline. `rows` points at `height` rows of `stride` bytes;
// CMYK output goes through `cmyk_row` (width * 4 bytes) and is converted into `rows`.
bool read_pixels(Session& s, unsigned char* out, std::size_t stride, unsigned char* cmyk_row) {
  if (setjmp(s.error.jump)) return false;
  jpeg_start_decompress(&s.cinfo);
  const JDIMENSION width = s.cinfo.output_width;
  const bool inverted = s.cinfo.saw_Adobe_marker;
  while (s.cinfo.output_scanline < s.cinfo.output_height) {
    unsigned char* row = out + std::size_t{s.cinfo.output_scanline} * stride;
    JSAMPROW target = cmyk_row != nullptr ? cmyk_row : row;
    if (jpeg_read_scanlines(&s.cinfo, &target, 1) != 1) {
      s.error.base.msg_code = 0;
      std::snprintf(s.error.message, sizeof s.error.message, "the decoder stopped before the last row");
      return false;
    }
    if (cmyk_row == nullptr) continue;
    // Adobe applications store CMYK inverted (0 means full ink); without their marker the
    // samples are plain ink amounts. R = (255 - C) * (255 - K) / 255 on plain values.
    for (JDIMENSION x = 0; x < width; ++x) {
      const unsigned char* p = cmyk_row + std::size_t{x} * 4;
      unsigned c = p[0], m = p[1], y = p[2], k = p[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      row[x * 3 + 0] = static_cast<unsigned char>((c * k + 127) / 255);
      row[x * 3 + 1] = static_cast<unsigned char>((m * k + 127) / 255);
      row[x * 3 + 2] = static_cast<unsigned char>((y * k + 127) / 255);
    }
  }
  // The trailing EOI marker is not awaited: an image whose rows all arrived is complete.
  return true;
}

std::string session_failure(const Session& s, const DecodeLimits& limits) {
  // Beyond max_memory_to_use libjpeg asks for backing store, which we do not provide.
  if (s.error.base.msg_code == JERR_NO_BACKING_STORE) return allowance_exhausted_failure(kJpeg, limits);
  return codec_failure(kJpeg, s.error.message);
}

}  // namespace

CodecResult<ValidatedSize> jpeg_read_size(const EncodedInput& input) {
  Session s;
  prepare(s);
  const bool ok = read_header(s, input);
  const ValidatedSize size{s.cinfo.image_width, s.cinfo.image_height};
  std::string text = ok ? std::string() : session_failure(s, DecodeLimits{});
  finish(s);
  if (!ok) return std::unexpected(std::move(text));
  return size;
}

CodecResult<DecodedImage> jpeg_decode(const EncodedInput& input, ValidatedSize expected,
                                      const DecodeLimits& limits) {
  Session s;
  prepare(s);
  if (!read_header(s, input)) {
    std::string text = session_failure(s, limits);
    finish(s);
    return std::unexpected(std::move(text));
  }
  const std::uint32_t width = s.cinfo.image_width;
  const std::uint32_t height = s.cinfo.image_height;
  if (width > limits.max_width || height > limits.max_height) {
    finish(s);
    return std::unexpected(dimension_limit_failure(kJpeg, width, height, limits));
  }
  if (width != expected.width || height != expected.height) {
    finish(s);
    return std::unexpected(std::string(kDimensionMismatchDetail));
  }

  ColorType color = ColorType::rgb8;
  bool cmyk = false;
  switch (s.cinfo.jpeg_color_space) {
    case JCS_GRAYSCALE:
      s.cinfo.out_color_space = JCS_GRAYSCALE;
      color = ColorType::grey8;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      s.cinfo.out_color_space = JCS_CMYK;
      cmyk = true;
      break;
    default:
      s.cinfo.out_color_space = JCS_RGB;
      break;
  }

  const std::uint64_t channels = channel_count(color);
  const std::uint64_t out_bytes = image_bytes(width, height, channels);
  const std::uint64_t row_bytes = cmyk ? std::uint64_t{width} * 4 : 0;
  const std::uint64_t needed = out_bytes + row_bytes;
  if (needed > limits.max_alloc_bytes) {
    finish(s);
    return std::unexpected(allocation_limit_failure(kJpeg, needed, limits));
  }
  // libjpeg's own large buffers (the coefficients of a progressive image) get the rest of
  // the allowance; a request beyond it needs backing store, which fails the decode.
  const std::uint64_t rest = limits.max_alloc_bytes - needed;
  s.cinfo.mem->max_memory_to_use =
      static_cast<long>(std::min<std::uint64_t>(rest, std::numeric_limits<long>::max()));
  if (rest == 0) s.cinfo.mem->max_memory_to_use = 1;

  DecodedImage image;
  image.width = width;
  image.height = height;
  image.color = color;
  image.samples8.resize(out_bytes);
  std::vector<unsigned char> cmyk_row(row_bytes);
  const bool ok =
      read_pixels(s, image.samples8.data(), std::size_t{width} * channels, cmyk ? cmyk_row.data() : nullptr);
  if (!ok) {
    std::string text = session_failure(s, limits);
    finish(s);
    return std::unexpected(std::move(text));
  }
  finish(s);
  return image;
}

}  // namespace velloquin::image_decode
