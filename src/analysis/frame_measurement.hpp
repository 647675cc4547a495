#pragma once

#include <cstdint>
#include <optional>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/bounds_settings.hpp"

namespace velloquin::analysis {

// The settings checks that measuring and planning share, in this order: an alpha threshold of 0, then a
// padding above 4,096 (both invalid_bounds, no detail). `enabled` is not looked at: whether bounds take
// part is the caller's decision.
Status check_bounds_settings(const model::BoundsSettings& settings);

// Checks the settings (check_bounds_settings), then measures one keyed 8-bit RGBA frame: a pixel qualifies
// when its alpha is at least the threshold. The plan carries the count of qualifying pixels, the smallest
// rectangle holding them and the frame's anchor inside that rectangle (centre column, the left one of two;
// the centre row, the upper one of two, for stabilizeCenter, else the lowest row), or, without any qualifying
// pixel, `empty` and no rectangle or anchor. The planned members stay unset: translation (0, 0), no
// transformed values, no warnings.
//
// After the settings, the frame is checked: at most 65,535 pixels a side and 100,000,000 pixels
// (processing_failed), and a buffer of exactly its pixels (internal). One pass, no allocation.
Result<model::FrameBoundsPlan> measure_frame_bounds(std::uint64_t frame_index,
                                                    const image_decode::RgbaImage& image,
                                                    const model::BoundsSettings& settings);

// measure_frame_bounds of the frame as the colour key with `processing` would leave it
// (processing::apply_color_key_copy), without building the keyed frame: only the keyed alpha is computed,
// a run of pixels at a time. The same checks in the same order as measure_frame_bounds; the caller has made
// the key's own checks (processing::checked_rgba8_frame).
Result<model::FrameBoundsPlan> measure_keyed_frame_bounds(std::uint64_t frame_index,
                                                          const image_decode::RgbaImage& image,
                                                          const model::ProcessingSettings& processing,
                                                          const model::BoundsSettings& settings);

// measure_keyed_frame_bounds, and from the same pass the smallest rectangle holding every pixel to which
// the key leaves any alpha (none when it leaves none): outside it, the keyed frame is transparent, which
// every placement turns into transparent black.
struct KeyedFrameMeasure {
  model::FrameBoundsPlan plan;
  std::optional<model::IntRect> visible;
};
Result<KeyedFrameMeasure> measure_keyed_frame_extent(std::uint64_t frame_index,
                                                     const image_decode::RgbaImage& image,
                                                     const model::ProcessingSettings& processing,
                                                     const model::BoundsSettings& settings);

}  // namespace velloquin::analysis
