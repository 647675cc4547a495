#pragma once

#include <string>
#include <string_view>

namespace velloquin::text {

// Full Unicode lower-casing of UTF-8 text in the root locale: the mappings that change a
// text's length are applied ("İ" becomes "i̇"), no language's special rules are, so the
// result is the same on every machine. Well-formed text only: ill-formed bytes are kept
// as they are.
std::string to_lower_full(std::string_view utf8);

}  // namespace velloquin::text
