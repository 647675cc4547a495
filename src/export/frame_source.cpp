/*
 * Turns a frame's path into 8-bit RGBA pixels for an export. Each route verifies the path, decodes
 * the file and converts the pixels; it then stops there, keys the whole image, or cuts to the crop
 * and keys what is left. The first step that fails ends the route, and its error goes up
 * unchanged.
 */
#include "export/frame_source.hpp"

#include <fmt/format.h>

#include "analysis/bounds_transform.hpp"
#include "analysis/frame_number.hpp"
#include "image_decode/validated_image.hpp"
#include "processing/color_key.hpp"
#include "workspace/verify.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kDecodeFrameTemplate = "Could not decode frame {}.";

struct DecodedFrame {
  std::filesystem::path canonical_path;
  image_decode::DecodedImage image;
};

Result<DecodedFrame> decode_frame(const model::FrameInfo& frame) {
  // Decoding below takes the canonical path that this check returns, not frame.path, so the path
  // checked is the path read.
  auto canonical = workspace::verify_managed_frame(frame.path);
  if (!canonical) return fail(std::move(canonical.error()));
  // The message counts from one: a failure at index 0 reads "Could not decode frame 1."
  auto decoded = image_decode::decode_validated_image(
      *canonical, ErrorCode::export_failed,
      fmt::format(fmt::runtime(kDecodeFrameTemplate), analysis::one_based_frame_number(frame.index)));
  if (!decoded) return fail(std::move(decoded.error()));
  return DecodedFrame{std::move(*canonical), std::move(*decoded)};
}

}  // namespace

Result<ExportFrameSource> decode_frame_unkeyed_for_export(const model::FrameInfo& frame) {
  auto decoded = decode_frame(frame);
  if (!decoded) return fail(std::move(decoded.error()));
  // Read the size before the image is moved into the conversion; decoded->image is not to be used
  // after that.
  const std::uint32_t width = decoded->image.width;
  const std::uint32_t height = decoded->image.height;
  auto converted = processing::checked_rgba8_frame(std::move(decoded->image));
  if (!converted) return fail(std::move(converted.error()));
  return ExportFrameSource{std::move(decoded->canonical_path), width, height, std::move(*converted)};
}

Result<ExportFrameSource> decode_frame_for_export(const model::FrameInfo& frame,
                                                  const model::ProcessingSettings& processing) {
  auto source = decode_frame_unkeyed_for_export(frame);
  if (!source) return fail(std::move(source.error()));
  if (auto keyed = processing::apply_color_key_in_place(source->image, processing); !keyed) {
    return fail(std::move(keyed.error()));
  }
  return source;
}

Result<ExportFrameSource> decode_frame_in_crop_for_export(const model::FrameInfo& frame,
                                                          const model::ProcessingSettings& processing,
                                                          const model::FrameBoundsPlan& entry,
                                                          const model::IntRect& crop) {
  auto source = decode_frame_unkeyed_for_export(frame);
  if (!source) return fail(std::move(source.error()));
  auto cut = analysis::apply_bounds_transform(source->image, entry, crop);
  if (!cut) return fail(std::move(cut.error()));
  // Only the image is replaced: a 1920×1080 frame cut to a 400×300 crop still reports 1920 and
  // 1080 as its width and height.
  source->image = std::move(*cut);
  if (auto keyed = processing::apply_color_key_in_place(source->image, processing); !keyed) {
    return fail(std::move(keyed.error()));
  }
  return source;
}

}  // namespace velloquin::export_
