#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

#include "error/app_error.hpp"
#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"
#include "image_decode/image_format.hpp"
#include "platform/open_file.hpp"

namespace velloquin::image_decode {

// The still-image guard every image the system reads passes through. It has no message
// of its own: each failure carries the caller's code and message, and only the detail
// says which step failed.
//
// The file is opened once, without waiting on a pipe or device, and everything is read from
// that one descriptor; what is opened must be a regular file ("The image path does not name a
// regular file."). A link in the path's last component is not followed (the files of a managed
// workspace, whose paths were checked as they lie, are read only where they lie), unless the
// caller reads a file of the user's own with ImageLinks::follow: the images they import and an
// image the interface names are read through their links, as any program reads a file it is given.

// What a caller checked the path for, checked again on the file that was really opened
// (where it lies, say); its error is returned unchanged.
using OpenedFileCheck = std::function<Status(const platform::OpenedFile& opened)>;

// Whether a link in the path's last component is followed to the file it names.
enum class ImageLinks : std::uint8_t { refuse, follow };

// Checks the file's size, reads its first 1 MiB and sizes the image by our header rules
// (PNG, JPEG, WebP, in that order), falling back to the header parser of the decoder the
// extension names; then range-checks the size. Decodes no pixels.
Result<ValidatedSize> open_validated_image(const std::filesystem::path& path, ErrorCode code,
                                           std::string_view message, const OpenedFileCheck& check = {},
                                           ImageLinks links = ImageLinks::refuse);

// open_validated_image, answering also what decoding the image will hold at most, for work that
// reserves its memory before it decodes.
struct ValidatedImageInfo {
  ValidatedSize size;
  // The most that decode_validated_image of this file and the conversion of its pixels to 8-bit RGBA
  // hold at once (decode_footprint.hpp).
  std::uint64_t decode_bytes = 0;
};
Result<ValidatedImageInfo> inspect_validated_image(const std::filesystem::path& path, ErrorCode code,
                                                   std::string_view message,
                                                   const OpenedFileCheck& check = {});

// open_validated_image, then a decode with the extension's decoder under the allocation
// and dimension limits; the decoded image must have exactly the validated size. The decode
// is admitted through pixel_memory::process_pixel_budget() first (waiting while other decoded pixels fill
// it), and the image carries its share until its pixels are gone; under pixel_memory::DecodesCovered it is
// not. `limits` are the codec's (their give_up included).
Result<DecodedImage> decode_validated_image(const std::filesystem::path& path, ErrorCode code,
                                            std::string_view message, const OpenedFileCheck& check = {},
                                            const DecodeLimits& limits = DecodeLimits{},
                                            ImageLinks links = ImageLinks::refuse);

// The same two steps over bytes already in memory, with the decoder given instead of an
// extension; without one, the bytes' signature names it (PNG, JPEG or WebP), under the same
// limits and with the same failures as a file of that format. Bytes of no known signature fail
// with a detail that says so of the bytes. The decode is admitted likewise.
Result<ValidatedSize> validate_encoded_image(std::span<const std::uint8_t> bytes,
                                             std::optional<ImageFormat> format, ErrorCode code,
                                             std::string_view message);
Result<DecodedImage> decode_encoded_image(std::span<const std::uint8_t> bytes,
                                          std::optional<ImageFormat> format, ErrorCode code,
                                          std::string_view message,
                                          const DecodeLimits& limits = DecodeLimits{});

}  // namespace velloquin::image_decode
