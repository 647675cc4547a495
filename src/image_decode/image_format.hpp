#pragma once

#include <filesystem>
#include <optional>

namespace velloquin::image_decode {

enum class ImageFormat : unsigned char { png, jpeg, webp };

// The decoder a file name asks for, judged by its last extension alone (ASCII letters
// compared without case): png, jpg or jpeg, webp. The content is never consulted.
std::optional<ImageFormat> format_from_extension(const std::filesystem::path& path);

}  // namespace velloquin::image_decode
