#pragma once

#include <cstdint>
#include <filesystem>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/geometry/frame_info.hpp"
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

}  // namespace velloquin::export_
