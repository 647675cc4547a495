/*
 * Turns one clock reading into text; the formatter gives nothing for a year it cannot write, and
 * that becomes the internal error.
 */
#include "project/current_timestamp.hpp"

#include "model/time/rfc3339.hpp"
#include "platform/clock.hpp"

namespace velloquin::project {

Result<std::string> current_timestamp() {
  if (auto text = model::time::format_rfc3339_utc(platform::system_now())) return std::move(*text);
  return fail(error::app_error_with_detail(ErrorCode::internal, "The project timestamp could not be created.",
                                           "The clock's year is outside 0 to 9999."));
}

}  // namespace velloquin::project
