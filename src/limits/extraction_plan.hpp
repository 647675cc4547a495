#pragma once

#include <cstdint>

#include "error/app_error.hpp"
#include "model/requests/extraction_request.hpp"

namespace velloquin::limits {

// The number of frames an extraction will produce, from kMinExtractionFrames to kMaxExtractionFrames.
// Reads only startSeconds, endSeconds, everyNth, targetFps and sourceFps, and checks them in that order of
// concern: the range, the source rate, everyNth, the target rate. Then
//   rate  = sourceFps / everyNth, lowered to targetFps when that is given and lower;
//   count = ceil(max(endSeconds - startSeconds, 0) * rate), saturated into 64 bits.
Result<std::uint64_t> plan_extraction_frame_count(const model::ExtractionRequest& request);

}  // namespace velloquin::limits
