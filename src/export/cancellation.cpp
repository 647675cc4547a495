#include "export/cancellation.hpp"

namespace velloquin::export_ {

Status check_export_cancel(const state::CancelFlag& cancel) {
  if (cancel.is_cancelled()) return fail(new_app_error(ErrorCode::cancelled, "Export was cancelled."));
  return {};
}

}  // namespace velloquin::export_
