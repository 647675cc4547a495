#pragma once

#include <cstddef>
#include <string_view>

#include "error/app_error.hpp"

namespace velloquin::batch {

// A naming template and a planned base name both hold at most this many characters
// (Unicode scalar values, not bytes).
inline constexpr std::size_t kMaxNameCharacters = 240;

// The syntax of one naming template: not blank, at most kMaxNameCharacters characters,
// and every "{...}" one of {source}, {index}, {date} or {project}, spelled so. Literal
// text before a "{" is never searched for "}" ('a}{date}' passes), but what follows the
// last token is ('{date}}' does not). Every failure is batch_output_unsafe, no detail.
Status validate_naming_template(std::string_view naming_template);

}  // namespace velloquin::batch
