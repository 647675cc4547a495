/*
 * Compares a request's generation with a counter it only reads; the null test comes first, so
 * is_current needs a counter.
 */
#include "preview/preview_generation.hpp"

namespace velloquin::preview {

Status check_preview_generation(const state::RequestGeneration* generation,
                                std::uint64_t request_generation) {
  if (generation != nullptr && generation->is_current(request_generation)) return {};
  return fail(error::new_app_error(ErrorCode::cancelled, kPreviewSupersededMessage));
}

}  // namespace velloquin::preview
