/*
 * Validates an extraction request and works out how many frames it will yield. The checks come
 * before the arithmetic, so the division and the conversion to an integer see only finite,
 * positive rates. The first rule that fails decides the message.
 */
#include "limits/extraction_plan.hpp"

#include <cmath>

#include <fmt/format.h>

#include "limits/checked_arithmetic.hpp"
#include "limits/limits.hpp"

namespace velloquin::limits {
namespace {

std::unexpected<AppError> invalid(std::string_view message) {
  return fail(error::new_app_error(ErrorCode::invalid_input, message));
}

}  // namespace

Result<std::uint64_t> plan_extraction_frame_count(const model::ExtractionRequest& request) {
  const double start = request.startSeconds;
  const double end = request.endSeconds;
  // -0.0 >= 0.0 holds, so a start of negative zero is a start at 0.
  if (!std::isfinite(start) || !std::isfinite(end) || !(start >= 0.0) || !(start < end)) {
    return invalid(kExtractionRangeInvalidMessage);
  }
  if (!std::isfinite(request.sourceFps) || !(request.sourceFps > 0.0))
    return invalid(kSourceFpsInvalidMessage);
  // Must precede the division below, which would otherwise divide by zero.
  if (request.everyNth < 1) return invalid(kEveryNthInvalidMessage);
  if (request.targetFps) {
    const double target = *request.targetFps;
    if (!std::isfinite(target) || !(target > 0.0) || !(target <= kMaxTargetFps)) {
      return invalid(kTargetFpsInvalidMessage);
    }
  }

  double rate = request.sourceFps / static_cast<double>(request.everyNth);
  // The target can only lower the rate: 30 fps with every 2nd frame gives 15, a target of 10 makes
  // it 10, and a target of 20 leaves it at 15.
  if (request.targetFps && *request.targetFps < rate) rate = *request.targetFps;

  const double duration = end - start > 0.0 ? end - start : 0.0;
  // A huge range times a high rate may reach infinity; the conversion saturates rather than wraps.
  const std::uint64_t count = saturating_f64_to_u64(std::ceil(duration * rate));
  // 2.5 s at 15 fps is 37.5, rounded up to 38 frames. 600 s at 60 fps gives 36,000 and is refused,
  // as is a saturated count.
  if (count < kMinExtractionFrames || count > kMaxExtractionFrames) {
    return fail(error::new_app_error(
        ErrorCode::invalid_input,
        fmt::format(fmt::runtime(kExtractionCountTemplate), count, kMaxExtractionFrames)));
  }
  return count;
}

}  // namespace velloquin::limits
