/*
 * Scans a frame's alpha row by row and turns the pixels at or above a threshold into a count, a
 * tight rectangle and an anchor point. The three measuring functions first run check_measurable,
 * then share the template measure_alpha; they differ in the function they hand it for obtaining
 * alpha, which is either plain extraction or the colour key's result. Inside it, a RowScan joins
 * the pieces of one row and an Extent joins the rows, so the alpha of the whole frame is not held
 * at once.
 */
#include "analysis/frame_measurement.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include <fmt/format.h>

#include "analysis/alpha_runs.hpp"
#include "analysis/bounds_errors.hpp"
#include "limits/frame_size.hpp"
#include "processing/color_key.hpp"
#include "processing/color_key_pixels.hpp"

namespace velloquin::analysis {
namespace {

// Pixels whose alpha is taken out at a time: small enough for the stack and the first-level cache.
constexpr std::size_t kRunPixels = 1024;

// Bad settings are reported even when the frame is bad too, because they are looked at first. The
// size limit then comes before the buffer comparison, so the expected byte count is worked out
// from dimensions already within the limits.
Status check_measurable(const image_decode::RgbaImage& image, const model::BoundsSettings& settings) {
  if (auto checked = check_bounds_settings(settings); !checked) return checked;
  // Positions must fit the plan's signed 32-bit coordinates; a frame that passed the processing limit does.
  if (limits::frame_size_exceeds_limits(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::processing_failed, processing::kProcessingLimitMessage));
  }
  // measure_alpha walks the buffer through raw pointers without bounds checks, so it depends on
  // this equality to keep its last row inside the buffer.
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }
  return {};
}

// The smallest rectangle holding the pixels that were found, row by row.
struct Extent {
  // The minimums start one past the largest index and the maximums at 0, so the first add_row
  // replaces the minimums whatever it holds. A frame of 10 by 5 starts with min_x 10 and max_x 0,
  // the state that empty() recognises.
  std::size_t min_x, max_x = 0, min_y, max_y = 0;
  Extent(std::size_t width, std::size_t height) : min_x(width), min_y(height) {}

  bool empty() const { return max_x < min_x; }
  void add_row(std::size_t y, std::size_t first, std::size_t last) {
    min_x = std::min(min_x, first);
    max_x = std::max(max_x, last);
    min_y = std::min(min_y, y);
    // Plain assignment is enough because measure_alpha adds rows in increasing y; rows added in
    // another order would need std::max here.
    max_y = y;
  }
  // Both ends are inclusive, hence the + 1: columns 3 to 7 give a width of 5. Needs at least one
  // added row, since the unsigned subtraction wraps on the starting values.
  model::IntRect rect() const {
    return {static_cast<std::int32_t>(min_x), static_cast<std::int32_t>(min_y),
            static_cast<std::uint32_t>(max_x - min_x + 1), static_cast<std::uint32_t>(max_y - min_y + 1)};
  }
};

// The pixels of a row that reach a threshold, run by run.
struct RowScan {
  bool found = false;
  std::size_t first = 0, last = 0;
  std::uint64_t count = 0;

  // `x` is the column where the piece starts, and run.first and run.last are offsets within it: a
  // piece at 1024 with first 10 and last 20 covers columns 1034 to 1044. Pieces must come from
  // left to right, as the first match fixes `first` and later ones just move `last` on.
  void add(std::size_t x, const AlphaRun& run) {
    // A piece without matches must leave `last` alone, or it could move to a column that does not
    // qualify.
    if (run.count == 0) return;
    if (!found) first = x + run.first;
    found = true;
    last = x + run.last;
    count += run.count;
  }
};

// One pass over the frame's rows. `alpha_of(pixels, alpha, count)` writes the alpha of `count` pixels of a
// row, one byte each; every pixel is read once. With `visible`, the extent of every pixel of any alpha
// at all is found on the same pass.
template <class AlphaOf>
model::FrameBoundsPlan measure_alpha(std::uint64_t frame_index, const image_decode::RgbaImage& image,
                                     const model::BoundsSettings& settings, AlphaOf&& alpha_of,
                                     std::optional<model::IntRect>* visible = nullptr) {
  const std::size_t width = image.width;
  const std::uint8_t threshold = settings.alphaThreshold;
  std::array<std::uint8_t, kRunPixels> alpha;
  std::uint64_t count = 0;
  Extent bounds(width, image.height);
  Extent any(width, image.height);
  for (std::size_t y = 0; y < image.height; ++y) {
    const std::uint8_t* row = image.pixels.data() + y * width * 4;
    RowScan qualifying, seen;
    for (std::size_t x = 0; x < width; x += kRunPixels) {
      // The last piece of a row may be shorter: a width of 2500 is taken as 1024, 1024 and 452
      // pixels.
      const std::size_t n = std::min(kRunPixels, width - x);
      alpha_of(row + x * 4, alpha.data(), n);
      const AlphaRun run = scan_alpha_run(alpha.data(), n, threshold);
      qualifying.add(x, run);
      // At a threshold of 1 the first scan has already found the pixels with any alpha, so its run
      // is reused; otherwise the same bytes are scanned again at 1.
      if (visible != nullptr) seen.add(x, threshold == 1 ? run : scan_alpha_run(alpha.data(), n, 1));
    }
    // Must stay above the `continue`: a row can hold faint pixels and none that reach the
    // threshold.
    if (seen.found) any.add_row(y, seen.first, seen.last);
    if (!qualifying.found) continue;
    count += qualifying.count;
    bounds.add_row(y, qualifying.first, qualifying.last);
  }
  // Written before the early return below, so a frame whose pixels are all too faint to qualify
  // still reports where they are.
  if (visible != nullptr) *visible = any.empty() ? std::nullopt : std::optional(any.rect());
  const std::size_t min_x = bounds.min_x, max_x = bounds.max_x, min_y = bounds.min_y, max_y = bounds.max_y;

  model::FrameBoundsPlan plan;
  plan.frameIndex = frame_index;
  plan.qualifyingPixelCount = count;
  // Leaving here keeps the starting values of `bounds` out of the arithmetic below, where max -
  // min would wrap.
  if (count == 0) {
    plan.empty = true;
    return plan;
  }
  const auto w = static_cast<std::uint32_t>(max_x - min_x + 1);
  const auto h = static_cast<std::uint32_t>(max_y - min_y + 1);
  const auto x = static_cast<std::int32_t>(min_x);
  const auto y = static_cast<std::int32_t>(min_y);
  plan.contentBounds = model::IntRect{x, y, w, h};
  // The halves round down, so the anchor stays inside the rectangle: min_x 10 with w 4 gives
  // column 11. With min_y 20 and h 6 the row is 22 for stabilizeCenter and 25 otherwise.
  const auto anchor_x = static_cast<std::int32_t>(min_x + (w - 1) / 2);
  const auto anchor_y = static_cast<std::int32_t>(
      settings.motionMode == model::MotionMode::stabilizeCenter ? min_y + (h - 1) / 2 : max_y);
  plan.frameAnchor = model::IntPoint{anchor_x, anchor_y};
  return plan;
}

}  // namespace

Status check_bounds_settings(const model::BoundsSettings& settings) {
  // A pixel qualifies when its alpha is at least the threshold, so 0 would let fully transparent
  // pixels in and the rectangle would be the whole frame.
  if (settings.alphaThreshold == 0) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds, kAlphaThresholdMessage));
  }
  // measure_alpha does not read the padding; it is refused here so that no frame is measured with
  // settings that planning would turn down.
  if (settings.padding > kMaxBoundsPadding) {
    return fail(error::new_app_error(ErrorCode::invalid_bounds,
                                     fmt::format(fmt::runtime(kPaddingTooLargeTemplate), kMaxBoundsPadding)));
  }
  return {};
}

Result<model::FrameBoundsPlan> measure_frame_bounds(std::uint64_t frame_index,
                                                    const image_decode::RgbaImage& image,
                                                    const model::BoundsSettings& settings) {
  if (auto checked = check_measurable(image, settings); !checked) return fail(std::move(checked.error()));
  return measure_alpha(frame_index, image, settings, extract_alpha);
}

Result<model::FrameBoundsPlan> measure_keyed_frame_bounds(std::uint64_t frame_index,
                                                          const image_decode::RgbaImage& image,
                                                          const model::ProcessingSettings& processing,
                                                          const model::BoundsSettings& settings) {
  if (auto checked = check_measurable(image, settings); !checked) return fail(std::move(checked.error()));
  // With keying off the stored alpha is the final one, so no key is prepared and the plan equals
  // that of measure_frame_bounds.
  if (!processing.enabled) return measure_alpha(frame_index, image, settings, extract_alpha);
  const processing::ColorKey key = processing::prepare_color_key(processing);
  return measure_alpha(frame_index, image, settings,
                       [&key](const std::uint8_t* pixels, std::uint8_t* alpha, std::size_t n) {
                         processing::key_alpha(key, pixels, alpha, n);
                       });
}

Result<KeyedFrameMeasure> measure_keyed_frame_extent(std::uint64_t frame_index,
                                                     const image_decode::RgbaImage& image,
                                                     const model::ProcessingSettings& processing,
                                                     const model::BoundsSettings& settings) {
  if (auto checked = check_measurable(image, settings); !checked) return fail(std::move(checked.error()));
  KeyedFrameMeasure measure;
  if (!processing.enabled) {
    // One pass fills both members: the plan through the return value, `visible` through the
    // pointer.
    measure.plan = measure_alpha(frame_index, image, settings, extract_alpha, &measure.visible);
    return measure;
  }
  // Prepared once for the frame, not per piece; the lambda borrows it by reference and is used up
  // before this function returns.
  const processing::ColorKey key = processing::prepare_color_key(processing);
  measure.plan = measure_alpha(
      frame_index, image, settings,
      [&key](const std::uint8_t* pixels, std::uint8_t* alpha, std::size_t n) { processing::key_alpha(key, pixels, alpha, n); },
      &measure.visible);
  return measure;
}

}  // namespace velloquin::analysis
