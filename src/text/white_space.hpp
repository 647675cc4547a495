#pragma once

#include <string_view>

namespace velloquin::text {

// The Unicode White_Space property.
bool is_white_space(char32_t scalar);

// The UTF-8 text without white space at either end. Bytes that do not decode are never trimmed.
std::string_view trim_white_space(std::string_view text);

}  // namespace velloquin::text
