/*
 * Builds small RGBA frames with known content, plus the settings and plans that the bounds tests
 * pass in or compare against. A frame gets colour only inside one rectangle, and set_alpha then
 * adjusts single pixels through their alpha alone. The plan builders set just the fields a test
 * cares about, so comparing whole plans also checks that the others keep their defaults.
 */
#pragma once

// Small frames and measurements for the bounds tests.

#include <cstdint>
#include <optional>
#include <vector>

#include "image_decode/rgba_image.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/settings/bounds_settings.hpp"

namespace velloquin::analysis::bounds_testing {

using model::BoundsWarningCode;
using model::FrameBoundsPlan;
using model::IntPoint;
using model::IntRect;
using model::MotionMode;

// A transparent frame with one rectangle of the given alpha (colour 1, 2, 3).
inline image_decode::RgbaImage frame_with(std::uint32_t width, std::uint32_t height, IntRect rect,
                                          std::uint8_t alpha = 255) {
  image_decode::RgbaImage image(width, height);
  // A rectangle of zero width or height paints nothing, which is how a test gets a wholly
  // transparent frame. Nothing is clipped, so the rectangle must lie inside the frame.
  for (std::uint32_t y = 0; y < rect.height; ++y) {
    for (std::uint32_t x = 0; x < rect.width; ++x) {
      // Rows come first, at four bytes a pixel: in a frame 20 wide, (8, 10) starts at byte (10 *
      // 20 + 8) * 4 = 832.
      std::uint8_t* p = image.pixels.data() +
                        ((std::size_t{static_cast<std::uint32_t>(rect.y)} + y) * width + rect.x + x) * 4;
      p[0] = 1, p[1] = 2, p[2] = 3, p[3] = alpha;
    }
  }
  return image;
}

inline void set_alpha(image_decode::RgbaImage& image, std::uint32_t x, std::uint32_t y, std::uint8_t alpha) {
  image.pixels[(std::size_t{y} * image.width + x) * 4 + 3] = alpha;
}

inline model::BoundsSettings bounds(MotionMode mode, bool shared_trim = true, std::uint32_t padding = 0,
                                    std::uint8_t threshold = 128) {
  return {.enabled = true,
          .alphaThreshold = threshold,
          .sharedTrim = shared_trim,
          .padding = padding,
          .motionMode = mode};
}

// A measurement as measure_frame_bounds gives it.
inline FrameBoundsPlan measured(std::uint64_t index, IntRect rect, std::uint64_t count, IntPoint anchor) {
  FrameBoundsPlan plan;
  plan.frameIndex = index;
  plan.qualifyingPixelCount = count;
  plan.contentBounds = rect;
  plan.frameAnchor = anchor;
  return plan;
}

inline FrameBoundsPlan empty_frame(std::uint64_t index) {
  FrameBoundsPlan plan;
  plan.frameIndex = index;
  plan.empty = true;
  return plan;
}

}  // namespace velloquin::analysis::bounds_testing
