#pragma once

#include "error/app_error.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::export_ {

// cancelled "Export was cancelled." once the flag is set; the flag is read with one atomic load.
Status check_export_cancel(const state::CancelFlag& cancel);
// That error itself.
AppError export_cancelled();

}  // namespace velloquin::export_
