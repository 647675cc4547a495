/*
 * Builds the conflict error for an occupied target by putting the path's lossy text into the
 * shared message template; the disk is not touched.
 */
#include "export/install/target_exists.hpp"

#include <fmt/format.h>

#include "export/export_messages.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {

AppError target_exists_error(const std::filesystem::path& target) {
  return error::new_app_error(error::ErrorCode::conflict, fmt::format(fmt::runtime(kTargetExistsTemplate),
                                                                      text::lossy_path_text(target)));
}

}  // namespace velloquin::export_
