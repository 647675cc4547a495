#include "image_decode/image_format.hpp"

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

}  // namespace velloquin::image_decode
