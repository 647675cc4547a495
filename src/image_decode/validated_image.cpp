#include "image_decode/validated_image.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "error/io_error.hpp"
#include "image_decode/codec.hpp"
#include "limits/frame_size.hpp"

namespace velloquin::image_decode {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

std::string os_text() {
  return error::IoError::last_os_error().display();
}

// Opens for reading; the error is the operating system's text.
std::expected<File, std::string> open_file(const std::filesystem::path& path) {
  errno = 0;
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) return std::unexpected(os_text());
  return file;
}

std::expected<std::vector<std::uint8_t>, std::string> read_head(const std::filesystem::path& path,
                                                                std::uint64_t reported_size) {
  auto file = open_file(path);
  if (!file) return std::unexpected(std::move(file.error()));
  // Sized by what the file system reported, but read to the end or the 1 MiB mark
  // whatever it said.
  std::vector<std::uint8_t> head(
      static_cast<std::size_t>(std::min<std::uint64_t>(reported_size, kHeaderReadBytes)));
  std::size_t n = 0;
  for (;;) {
    if (n == head.size()) {
      if (head.size() == kHeaderReadBytes) break;
      head.resize(std::min<std::size_t>(kHeaderReadBytes, head.size() + 4096));
    }
    errno = 0;
    const std::size_t got = std::fread(head.data() + n, 1, head.size() - n, file->get());
    n += got;
    if (got == 0) {
      if (std::ferror(file->get())) return std::unexpected(os_text());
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
  std::optional<ValidatedSize> size = header_rule_size(head);
  if (!size) {
    CodecResult<ValidatedSize> read = codec_read();
    if (!read) return fail(failure(code, message, std::move(read.error())));
    size = *read;
  }
  if (!size_within_limits(*size)) return fail(failure(code, message, range_detail(*size)));
  return *size;
}

Result<DecodedImage> checked(CodecResult<DecodedImage>&& decoded, ValidatedSize size, ErrorCode code,
                             std::string_view message) {
  if (!decoded) return fail(failure(code, message, std::move(decoded.error())));
  if (decoded->width != size.width || decoded->height != size.height) {
    return fail(failure(code, message, std::string(kDimensionMismatchDetail)));
  }
  return std::move(*decoded);
}

}  // namespace

Result<ValidatedSize> open_validated_image(const std::filesystem::path& path, ErrorCode code,
                                           std::string_view message) {
  std::error_code ec;
  const std::uintmax_t file_size = std::filesystem::file_size(path, ec);
  if (ec) return fail(failure(code, message, error::IoError::from_error_code(ec).display()));
  if (file_size > kMaxEncodedImageBytes) return fail(failure(code, message, size_detail(file_size)));

  auto head = read_head(path, file_size);
  if (!head) return fail(failure(code, message, std::move(head.error())));

  return size_from_head(*head, code, message, [&]() -> CodecResult<ValidatedSize> {
    const std::optional<ImageFormat> format = format_from_extension(path);
    if (!format) return std::unexpected(std::string(kUnknownFormatDetail));
    auto file = open_file(path);
    if (!file) return std::unexpected(std::move(file.error()));
    return codec_read_size(*format, EncodedInput{file->get(), {}});
  });
}

Result<DecodedImage> decode_validated_image(const std::filesystem::path& path, ErrorCode code,
                                            std::string_view message) {
  Result<ValidatedSize> size = open_validated_image(path, code, message);
  if (!size) return fail(std::move(size.error()));
  const std::optional<ImageFormat> format = format_from_extension(path);
  if (!format) return fail(failure(code, message, std::string(kUnknownFormatDetail)));
  auto file = open_file(path);
  if (!file) return fail(failure(code, message, std::move(file.error())));
  // stdio buffers the reads the decoders make.
  return checked(codec_decode(*format, EncodedInput{file->get(), {}}, *size, DecodeLimits{}), *size, code,
                 message);
}

Result<ValidatedSize> validate_encoded_image(std::span<const std::uint8_t> bytes,
                                             std::optional<ImageFormat> format, ErrorCode code,
                                             std::string_view message) {
  if (bytes.size() > kMaxEncodedImageBytes) return fail(failure(code, message, size_detail(bytes.size())));
  const auto head = bytes.first(std::min(bytes.size(), kHeaderReadBytes));
  return size_from_head(head, code, message, [&]() -> CodecResult<ValidatedSize> {
    if (!format) return std::unexpected(std::string(kUnknownFormatDetail));
    return codec_read_size(*format, EncodedInput{nullptr, bytes});
  });
}

Result<DecodedImage> decode_encoded_image(std::span<const std::uint8_t> bytes,
                                          std::optional<ImageFormat> format, ErrorCode code,
                                          std::string_view message, const DecodeLimits& limits) {
  Result<ValidatedSize> size = validate_encoded_image(bytes, format, code, message);
  if (!size) return fail(std::move(size.error()));
  if (!format) return fail(failure(code, message, std::string(kUnknownFormatDetail)));
  return checked(codec_decode(*format, EncodedInput{nullptr, bytes}, *size, limits), *size, code, message);
}

}  // namespace velloquin::image_decode
