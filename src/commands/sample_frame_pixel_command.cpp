/*
 * Binds a pixel request, samples the frame through the plain wrapper, and writes the sample as
 * JSON; the request is passed as an lvalue and stays owned by the lambda's parameter.
 */
#include "commands/sample_frame_pixel_command.hpp"

#include "commands/async_wrapper.hpp"
#include "model/requests/pixel_sample_request.hpp"
#include "model/results/result_writers.hpp"
#include "processing/sample_frame_pixel_body.hpp"

namespace velloquin::commands {

void sample_frame_pixel_command(framework::InvokeCall call) {
  run_plain_command<kSampleFramePixel, model::PixelSampleRequest>(
      std::move(call),
      [](model::PixelSampleRequest request) { return processing::sample_frame_pixel_body(request); },
      [](const model::PixelSample& sample) { return model::pixel_sample_to_json(sample); });
}

}  // namespace velloquin::commands
