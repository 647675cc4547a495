#include "export/frame_source.hpp"

#include <fmt/format.h>

#include "analysis/frame_number.hpp"
#include "image_decode/validated_image.hpp"
#include "processing/color_key.hpp"
#include "workspace/verify.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kDecodeFrameTemplate = "Could not decode frame {}.";

}  // namespace

Result<ExportFrameSource> decode_frame_for_export(const model::FrameInfo& frame,
                                                  const model::ProcessingSettings& processing) {
  auto canonical = workspace::verify_managed_frame(frame.path);
  if (!canonical) return fail(std::move(canonical.error()));
  auto decoded = image_decode::decode_validated_image(
      *canonical, ErrorCode::export_failed,
      fmt::format(fmt::runtime(kDecodeFrameTemplate), analysis::one_based_frame_number(frame.index)));
  if (!decoded) return fail(std::move(decoded.error()));
  const std::uint32_t width = decoded->width;
  const std::uint32_t height = decoded->height;
  auto keyed = processing::key_frame_to_rgba8(std::move(*decoded), processing);
  if (!keyed) return fail(std::move(keyed.error()));
  return ExportFrameSource{std::move(*canonical), width, height, std::move(*keyed)};
}

}  // namespace velloquin::export_
