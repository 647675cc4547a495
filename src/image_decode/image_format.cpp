/*
 * Chooses a decoder either from a file name's extension or from the leading bytes, two independent
 * routes that never check each other. An unrecognised name or signature gives nullopt, so the
 * caller has to handle having no format.
 */
#include "image_decode/image_format.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "limits/extension.hpp"

namespace velloquin::image_decode {

std::optional<ImageFormat> format_from_extension(const std::filesystem::path& path) {
  const std::string lower = limits::lowercase_extension(path);
  if (lower == "png") return ImageFormat::png;
  if (lower == "jpg" || lower == "jpeg") return ImageFormat::jpeg;
  if (lower == "webp") return ImageFormat::webp;
  return std::nullopt;
}

namespace {

bool has_at(std::span<const std::uint8_t> bytes, std::size_t at, std::span<const std::uint8_t> expected) {
  // The length test comes first, so input too short for the signature, empty included, answers
  // false before std::equal could read past its end.
  return bytes.size() >= at + expected.size() &&
         std::equal(expected.begin(), expected.end(), bytes.begin() + at);
}

constexpr std::array<std::uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
// Start of image, then the first marker of whatever segment follows.
constexpr std::array<std::uint8_t, 3> kJpegSignature = {0xFF, 0xD8, 0xFF};
constexpr std::array<std::uint8_t, 4> kRiff = {'R', 'I', 'F', 'F'};
constexpr std::array<std::uint8_t, 4> kWebp = {'W', 'E', 'B', 'P'};

}  // namespace

// A match promises less than a header rule does: twelve bytes are enough to name WebP here, while
// webp_header_size wants at least 20 and a chunk it can read.
std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> bytes) {
  if (has_at(bytes, 0, kPngSignature)) return ImageFormat::png;
  if (has_at(bytes, 0, kJpegSignature)) return ImageFormat::jpeg;
  // The four bytes between are the container's size.
  if (has_at(bytes, 0, kRiff) && has_at(bytes, 8, kWebp)) return ImageFormat::webp;
  return std::nullopt;
}

}  // namespace velloquin::image_decode
