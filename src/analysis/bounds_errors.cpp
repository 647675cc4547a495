/*
 * Pairs the stale-analysis code with its text in one place.
 */
#include "analysis/bounds_errors.hpp"

namespace velloquin::analysis {

AppError stale_analysis_error() {
  return error::new_app_error(ErrorCode::stale_analysis, kStaleAnalysisMessage);
}

}  // namespace velloquin::analysis
