/*
 * Compiles the icon's pixel bytes into the program and hands out a view of them, so callers copy
 * nothing.
 */
#include "config/default_window_icon.hpp"

namespace velloquin::config {
namespace {

constexpr std::uint8_t kPixels[] = {
#include "config/default_window_icon_pixels.inc"
};

// 32 * 32 * 4 = 4096 bytes; a pixel list of another length stops the build.
static_assert(sizeof kPixels == kDefaultWindowIconSide * kDefaultWindowIconSide * 4);

}  // namespace

std::span<const std::uint8_t> default_window_icon_rgba() {
  return kPixels;
}

}  // namespace velloquin::config
