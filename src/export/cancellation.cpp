/*
 * Turns a set cancel flag into the shared cancellation error, and an unset one into success.
 */
#include "export/cancellation.hpp"

namespace velloquin::export_ {

AppError export_cancelled() { return new_app_error(ErrorCode::cancelled, "Export was cancelled."); }

Status check_export_cancel(const state::CancelFlag& cancel) {
  if (cancel.is_cancelled()) return fail(export_cancelled());
  return {};
}

}  // namespace velloquin::export_
