#include "analysis/frame_measurement.hpp"

#include <cstddef>

#include <fmt/format.h>

#include "analysis/bounds_errors.hpp"
#include "limits/frame_size.hpp"
#include "processing/color_key.hpp"

namespace velloquin::analysis {

Status check_bounds_settings(const model::BoundsSettings& settings) {
  if (settings.alphaThreshold == 0) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kAlphaThresholdMessage));
  }
  if (settings.padding > kMaxBoundsPadding) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds,
                                     fmt::format(fmt::runtime(kPaddingTooLargeTemplate), kMaxBoundsPadding)));
  }
  return {};
}

Result<model::FrameBoundsPlan> measure_frame_bounds(std::uint64_t frame_index,
                                                    const image_decode::RgbaImage& image,
                                                    const model::BoundsSettings& settings) {
  if (auto checked = check_bounds_settings(settings); !checked) return fail(std::move(checked.error()));
  // Positions must fit the plan's signed 32-bit coordinates; a frame that passed the processing limit does.
  if (limits::frame_size_exceeds_limits(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::processing_failed, processing::kProcessingLimitMessage));
  }
  const std::size_t width = image.width;
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }

  const std::uint8_t threshold = settings.alphaThreshold;
  std::uint64_t count = 0;
  std::size_t min_x = width, max_x = 0, min_y = image.height, max_y = 0;
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t* alpha = image.pixels.data() + y * width * 4 + 3;
    // The first and last qualifying columns of the row, then the count between them: every pixel is read
    // once.
    std::size_t first = 0;
    while (first < width && alpha[first * 4] < threshold) ++first;
    if (first == width) continue;
    std::size_t last = width - 1;
    while (alpha[last * 4] < threshold) --last;
    std::uint64_t row_count = 0;
    for (std::size_t x = first; x <= last; ++x) row_count += alpha[x * 4] >= threshold ? 1 : 0;
    count += row_count;
    if (first < min_x) min_x = first;
    if (last > max_x) max_x = last;
    if (y < min_y) min_y = y;
    max_y = y;
  }

  model::FrameBoundsPlan plan;
  plan.frameIndex = frame_index;
  plan.qualifyingPixelCount = count;
  if (count == 0) {
    plan.empty = true;
    return plan;
  }
  const auto w = static_cast<std::uint32_t>(max_x - min_x + 1);
  const auto h = static_cast<std::uint32_t>(max_y - min_y + 1);
  const auto x = static_cast<std::int32_t>(min_x);
  const auto y = static_cast<std::int32_t>(min_y);
  plan.contentBounds = model::IntRect{x, y, w, h};
  const auto anchor_x = static_cast<std::int32_t>(min_x + (w - 1) / 2);
  const auto anchor_y = static_cast<std::int32_t>(
      settings.motionMode == model::MotionMode::stabilizeCenter ? min_y + (h - 1) / 2 : max_y);
  plan.frameAnchor = model::IntPoint{anchor_x, anchor_y};
  return plan;
}

}  // namespace velloquin::analysis
