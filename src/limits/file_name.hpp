#pragma once

#include <string>
#include <string_view>

#include "error/app_error.hpp"

namespace velloquin::limits {

// Makes a text safe as a Windows file name: the double quote, * / : < > ? \ | and every character below
// U+0020 become "_", one for one. Nothing else changes: DEL, other control characters, trailing dots and
// blanks and reserved device names come through untouched.
std::string sanitize_file_name(std::string_view text);

// Trims white space from both ends; a name that is then empty, "." or ".." is refused; otherwise returns the
// sanitised name. The emptiness test comes first, so a name made only of replaced characters passes.
Result<std::string> validate_export_name(std::string_view name);

}  // namespace velloquin::limits
