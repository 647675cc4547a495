#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>

namespace velloquin::image_decode {

enum class ImageFormat : unsigned char { png, jpeg, webp };

// The decoder a file name asks for, judged by its last extension alone (ASCII letters
// compared without case): png, jpg or jpeg, webp. The content is never consulted.
std::optional<ImageFormat> format_from_extension(const std::filesystem::path& path);

// The decoder that encoded bytes with no name ask for, judged by their signature alone: the PNG
// signature, a JPEG start-of-image marker, or a RIFF container of the WebP form. Nothing past the
// signature is consulted; whether the rest is a readable image is the decoder's to say.
std::optional<ImageFormat> format_from_signature(std::span<const std::uint8_t> bytes);

}  // namespace velloquin::image_decode
