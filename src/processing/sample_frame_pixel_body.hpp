#pragma once

#include "error/app_error.hpp"
#include "model/requests/pixel_sample_request.hpp"
#include "model/results/pixel_sample.hpp"

namespace velloquin::processing {

// The body of sample_frame_pixel: the stored colour of one pixel of a frame in a
// managed workspace, read before any colour keying.
Result<model::PixelSample> sample_frame_pixel_body(const model::PixelSampleRequest& request);

}  // namespace velloquin::processing
