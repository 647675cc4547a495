#pragma once

#include <cstdint>
#include <span>

namespace velloquin::config {

inline constexpr std::uint32_t kDefaultWindowIconSide = 32;

// The window icon built into the program: 32 x 32 pixels of 8-bit RGBA, row by row, top
// row first, every pixel opaque; the 32-pixel picture of the application's icon
// (config/icons/32x32.png holds the same pixels).
std::span<const std::uint8_t> default_window_icon_rgba();

}  // namespace velloquin::config
