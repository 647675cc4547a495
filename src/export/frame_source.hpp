#pragma once

#include <cstdint>
#include <filesystem>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/settings/processing_settings.hpp"

namespace velloquin::export_ {

// One frame as the export reads it: decoded and colour-keyed, in 8-bit RGBA.
struct ExportFrameSource {
  std::filesystem::path canonical_path;
  // As decoded, before any bounds transform.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  image_decode::RgbaImage image;
};

// verify_managed_frame on the frame's path, decode through the still-image guard (export_failed "Could not
// decode frame <index + 1>."), apply_color_key and the conversion to 8-bit RGBA; every error unchanged.
Result<ExportFrameSource> decode_frame_for_export(const model::FrameInfo& frame,
                                                  const model::ProcessingSettings& processing);

// decode_frame_for_export with every check but without the key: the pixels as decoded, in 8-bit RGBA, for
// a caller that keys them itself or needs only their keyed alpha.
Result<ExportFrameSource> decode_frame_unkeyed_for_export(const model::FrameInfo& frame);

// What the composition places when a bounds plan applies: the image of decode_frame_for_export cut to the
// shared crop and moved by the frame's plan entry (apply_bounds_transform), with the same errors in the same
// order. The key is applied after the cut, to the crop's pixels only: each pixel's key depends on that pixel
// alone, and the transparent black the cut fills in is left as it is by any key.
Result<ExportFrameSource> decode_frame_in_crop_for_export(const model::FrameInfo& frame,
                                                          const model::ProcessingSettings& processing,
                                                          const model::FrameBoundsPlan& entry,
                                                          const model::IntRect& crop);

}  // namespace velloquin::export_
