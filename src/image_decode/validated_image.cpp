/*
 * Checks an encoded image from a path or from memory and returns its size, its decode cost or its
 * pixels, refusing bad input before pixels are decoded. Path calls share open_image, which tests
 * the opened file, reads a head of at most 1 MiB and settles the size; calls on bytes take the
 * head from the span instead. Both decodes end in admitted_decode, which takes a share of the
 * process's pixel budget before running the codec. One stdio stream serves the head, the codec's
 * header read and the decode, so it is rewound before a codec gets it.
 */
#include "image_decode/validated_image.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "error/io_error.hpp"
#include "image_decode/codec.hpp"
#include "image_decode/codec_text.hpp"
#include "image_decode/decode_footprint.hpp"
#include "limits/frame_size.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/stdio_file.hpp"

namespace velloquin::image_decode {
namespace {

constexpr std::string_view kNotRegularDetail = "The image path does not name a regular file.";
// Bytes with no name have only their signature to say what they are.
constexpr std::string_view kUnknownSignatureDetail =
    "The image bytes do not begin with the signature of a supported image format (PNG, JPEG or WebP).";

AppError failure(ErrorCode code, std::string_view message, std::string&& detail) {
  return app_error_with_detail_string(code, message, std::move(detail));
}

std::string size_detail(std::uint64_t size) {
  return fmt::format("The encoded image is {} bytes; Velloquin permits at most {} bytes per image.", size,
                     kMaxEncodedImageBytes);
}

std::string range_detail(ValidatedSize size) {
  return fmt::format(
      "The encoded image header requests {} x {} pixels; Velloquin permits at most {} per dimension and {} "
      "total "
      "pixels.",
      size.width, size.height, limits::kMaxFrameSide, limits::kMaxFramePixels);
}

// Describes the last operating system error, so it has to run straight after the failed call,
// before another can replace errno.
std::string os_text() {
  return error::IoError::last_os_error().display();
}

std::expected<void, std::string> rewind_to_start(std::FILE* file) {
  // Cleared first, so that a failure which sets no errno is not described by an older error.
  errno = 0;
  if (std::fseek(file, 0, SEEK_SET) != 0) return std::unexpected(os_text());
  return {};
}

std::expected<pixel_memory::PixelBytes, std::string> read_head(std::FILE* file, std::uint64_t reported_size) {
  // Sized by what the file system reported (and a byte more, so that the end of a file of that size is
  // seen without growing the buffer), but read to the end or the 1 MiB mark whatever it said.
  pixel_memory::PixelBytes head;
  // For a reported 1000 bytes the buffer takes 1001: the first read can bring 1000, the next asks
  // for one byte, gets none and ends the loop.
  head.resize(static_cast<std::size_t>(std::min<std::uint64_t>(reported_size + 1, kHeaderReadBytes)));
  std::size_t n = 0;
  for (;;) {
    // A full buffer means that the mark is reached or the file is longer than reported. Growing
    // here also keeps the request to fread above zero bytes, whose answer of 0 would look like the
    // end. A file reported as empty but holding 10 bytes gives 1, then 9 after growth to 4097.
    if (n == head.size()) {
      if (head.size() == kHeaderReadBytes) break;
      head.resize(std::min<std::size_t>(kHeaderReadBytes, head.size() + 4096));
    }
    errno = 0;
    const std::size_t got = std::fread(head.data() + n, 1, head.size() - n, file);
    n += got;
    // A short read only goes round again; a read of nothing ends the loop, and ferror tells a
    // failure from the end of the file.
    if (got == 0) {
      if (std::ferror(file)) return std::unexpected(os_text());
      break;
    }
  }
  head.resize(n);
  return head;
}

// Steps 4 to 7 of the guard: header rules, the codec's header read when none matched,
// and the range check.
template <class CodecRead>
Result<ValidatedSize> size_from_head(std::span<const std::uint8_t> head, ErrorCode code,
                                     std::string_view message, CodecRead&& codec_read) {
  // The rules look only at bytes in memory; codec_read, which may move the file's position, runs
  // only when they find no size.
  std::optional<ValidatedSize> size = header_rule_size(head);
  if (!size) {
    CodecResult<ValidatedSize> read = codec_read();
    if (!read) return fail(failure(code, message, std::move(read.error())));
    size = *read;
  }
  if (!size_within_limits(*size)) return fail(failure(code, message, range_detail(*size)));
  return *size;
}

// What the decoded pixels will take, for the process budget: 8 bytes a pixel for a PNG of
// 16-bit samples, 4 (the 8-bit RGBA every caller converts to) for anything else.
std::uint64_t pixel_bytes(std::span<const std::uint8_t> head, ImageFormat format, ValidatedSize size) {
  // A PNG has its bit depth at byte 24, after 8 bytes of signature, 8 of chunk length and type and
  // 4 each of width and height. The length test keeps that index inside a short head.
  const bool sixteen_bit =
      format == ImageFormat::png && png_header_size(head) && head.size() > 24 && head[24] == 16;
  return image_bytes(size.width, size.height, sixteen_bit ? 8 : 4);
}

// The share is taken before the codec runs and is held in a local until the decode succeeds, so a
// failed decode gives it up on return.
Result<DecodedImage> admitted_decode(ImageFormat format, const EncodedInput& input, ValidatedSize size,
                                     std::uint64_t bytes, const DecodeLimits& limits, ErrorCode code,
                                     std::string_view message) {
  pixel_memory::PixelShare share = pixel_memory::process_pixel_budget().admit(bytes);
  CodecResult<DecodedImage> decoded = codec_decode(format, input, size, limits);
  if (!decoded) return fail(failure(code, message, std::move(decoded.error())));
  // The limits and the share were worked out from the header's size, so they would not cover a
  // decode of another size.
  if (decoded->width != size.width || decoded->height != size.height) {
    return fail(failure(code, message, std::string(kDimensionMismatchDetail)));
  }
  decoded->admission = std::move(share);
  return std::move(*decoded);
}

// The guard's first steps over one opened file: the stream to read from, the head and the size.
struct OpenedImage {
  platform::StdioFile file;
  pixel_memory::PixelBytes head;
  ValidatedSize size;
  std::uint64_t file_size = 0;

  // The head, when its read met the end of the file before the 1 MiB mark: then it is the whole file.
  std::span<const std::uint8_t> whole_file() const {
    // A file of exactly 1 MiB also answers empty, because reading stops at the mark without seeing
    // the end. The span points into head, so this object must outlive its use.
    if (head.size() >= kHeaderReadBytes) return {};
    return head;
  }
};

// Kind, check and size are judged on the opened file rather than on the path, so they concern the
// same file that is read afterwards.
Result<OpenedImage> open_image(const std::filesystem::path& path, ErrorCode code, std::string_view message,
                               const OpenedFileCheck& check, ImageLinks links = ImageLinks::refuse) {
  auto opened = platform::open_file(
      path, links == ImageLinks::follow ? platform::Links::follow : platform::Links::no_follow);
  if (!opened) return fail(failure(code, message, opened.error().display()));
  if (opened->status.kind == platform::FileKind::directory) {
    return fail(failure(code, message, error::IoError::from_errno(EISDIR).display()));
  }
  if (opened->status.kind != platform::FileKind::regular) {
    return fail(failure(code, message, std::string(kNotRegularDetail)));
  }
  // Runs before the handle is moved away below. Its error goes back as it is, without the caller's
  // code and message.
  if (check) {
    if (auto checked = check(*opened); !checked) return fail(std::move(checked.error()));
  }
  const std::uint64_t file_size = opened->status.size;
  if (file_size > kMaxEncodedImageBytes) return fail(failure(code, message, size_detail(file_size)));

  auto file = platform::adopt_for_buffered_reading(std::move(opened->file));
  if (!file) return fail(failure(code, message, file.error().display()));
  auto head = read_head(file->get(), file_size);
  if (!head) return fail(failure(code, message, std::move(head.error())));

  // The name matters only when the header rules find no size, so a file with an unknown extension
  // can still pass here; decode_validated_image refuses it later.
  auto size = size_from_head(*head, code, message, [&]() -> CodecResult<ValidatedSize> {
    const std::optional<ImageFormat> format = format_from_extension(path);
    if (!format) return std::unexpected(std::string(kUnknownFormatDetail));
    if (auto rewound = rewind_to_start(file->get()); !rewound)
      return std::unexpected(std::move(rewound.error()));
    return codec_read_size(*format, EncodedInput{file->get(), {}, 0, {}});
  });
  if (!size) return fail(std::move(size.error()));
  return OpenedImage{std::move(*file), std::move(*head), *size, file_size};
}

}  // namespace

Result<ValidatedSize> open_validated_image(const std::filesystem::path& path, ErrorCode code,
                                           std::string_view message, const OpenedFileCheck& check,
                                           ImageLinks links) {
  auto image = open_image(path, code, message, check, links);
  if (!image) return fail(std::move(image.error()));
  return image->size;
}

// Links are refused here: there is no parameter for them, so open_image's default applies.
Result<ValidatedImageInfo> inspect_validated_image(const std::filesystem::path& path, ErrorCode code,
                                                   std::string_view message, const OpenedFileCheck& check) {
  auto image = open_image(path, code, message, check);
  if (!image) return fail(std::move(image.error()));
  // A name without a decoder fails its decode at once, holding nothing.
  const std::optional<ImageFormat> format = format_from_extension(path);
  const std::uint64_t bytes =
      format ? decode_footprint(image->head, format, image->size, image->file_size) : 0;
  return ValidatedImageInfo{image->size, bytes};
}

Result<DecodedImage> decode_validated_image(const std::filesystem::path& path, ErrorCode code,
                                            std::string_view message, const OpenedFileCheck& check,
                                            const DecodeLimits& limits, ImageLinks links) {
  auto image = open_image(path, code, message, check, links);
  if (!image) return fail(std::move(image.error()));
  const std::optional<ImageFormat> format = format_from_extension(path);
  if (!format) return fail(failure(code, message, std::string(kUnknownFormatDetail)));
  // The decoder reads the same file again from its start; stdio buffers its reads.
  if (auto rewound = rewind_to_start(image->file.get()); !rewound) {
    return fail(failure(code, message, std::move(rewound.error())));
  }
  // The decoder borrows the stream and the head, both owned by image, which lives until the decode
  // returns.
  return admitted_decode(*format, EncodedInput{image->file.get(), {}, image->file_size, image->whole_file()},
                         image->size, pixel_bytes(image->head, *format, image->size), limits, code, message);
}

Result<ValidatedSize> validate_encoded_image(std::span<const std::uint8_t> bytes,
                                             std::optional<ImageFormat> format, ErrorCode code,
                                             std::string_view message) {
  if (bytes.size() > kMaxEncodedImageBytes) return fail(failure(code, message, size_detail(bytes.size())));
  // Still empty for an unknown signature, which is an error only if the header rules find no size
  // either.
  if (!format) format = format_from_signature(bytes);
  const auto head = bytes.first(std::min(bytes.size(), kHeaderReadBytes));
  return size_from_head(head, code, message, [&]() -> CodecResult<ValidatedSize> {
    if (!format) return std::unexpected(std::string(kUnknownSignatureDetail));
    return codec_read_size(*format, EncodedInput{nullptr, bytes, 0, {}});
  });
}

Result<DecodedImage> decode_encoded_image(std::span<const std::uint8_t> bytes,
                                          std::optional<ImageFormat> format, ErrorCode code,
                                          std::string_view message, const DecodeLimits& limits) {
  Result<ValidatedSize> size = validate_encoded_image(bytes, format, code, message);
  if (!size) return fail(std::move(size.error()));
  // The format was passed by value, so one found during validation is not seen here and is looked
  // up again.
  if (!format) format = format_from_signature(bytes);
  // Validation can succeed on a header rule alone, without a format, but a decode needs one.
  if (!format) return fail(failure(code, message, std::string(kUnknownSignatureDetail)));
  const auto head = bytes.first(std::min(bytes.size(), kHeaderReadBytes));
  return admitted_decode(*format, EncodedInput{nullptr, bytes, 0, {}}, *size,
                         pixel_bytes(head, *format, *size), limits, code, message);
}

}  // namespace velloquin::image_decode
