/*
 * Answers a pixel request by running sample_frame_pixel with the managed-workspace checks and
 * copying the colour into the result model.
 */
#include "processing/sample_frame_pixel_body.hpp"

#include "processing/pixel_sampling.hpp"
#include "workspace/verify.hpp"

namespace velloquin::processing {

Result<model::PixelSample> sample_frame_pixel_body(const model::PixelSampleRequest& request) {
  auto pixel = sample_frame_pixel(
      request.framePath, request.x, request.y,
      [](std::string_view frame_path) {
        // Checks the path only; confirm_opened_managed_frame then checks the file really opened.
        return workspace::verify_managed_frame(std::filesystem::path(frame_path));
      },
      workspace::confirm_opened_managed_frame);
  if (!pixel) return fail(std::move(pixel.error()));
  return model::PixelSample{pixel->r, pixel->g, pixel->b, pixel->a};
}

}  // namespace velloquin::processing
