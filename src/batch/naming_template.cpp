/*
 * Scans a naming template from left to right and reports the first syntax fault; no token is
 * replaced here. validate_naming_template judges blankness and length first, then consumes one
 * brace pair per turn, testing the name inside with is_token, and finally searches the tail for a
 * stray closing brace.
 */
#include "batch/naming_template.hpp"

#include <array>

#include "batch/text_length.hpp"
#include "text/white_space.hpp"

namespace velloquin::batch {
namespace {

constexpr std::array<std::string_view, 4> kTokens{"source", "index", "date", "project"};

AppError template_error(std::string_view message) {
  return error::new_app_error(ErrorCode::batch_output_unsafe, message);
}

bool is_token(std::string_view name) {
  for (std::string_view token : kTokens) {
    if (name == token) return true;
  }
  return false;
}

}  // namespace

Status validate_naming_template(std::string_view naming_template) {
  // Blankness is judged on the trimmed text but length on the whole, so surrounding spaces count
  // towards the limit.
  if (text::trim_white_space(naming_template).empty() ||
      character_count(naming_template) > kMaxNameCharacters) {
    return fail(template_error("The naming template must contain between 1 and 240 characters."));
  }
  std::string_view rest = naming_template;
  for (;;) {
    const std::size_t open = rest.find('{');
    if (open == std::string_view::npos) break;
    const std::size_t close = rest.find('}', open + 1);
    if (close == std::string_view::npos) {
      return fail(template_error("The naming template contains an unclosed token."));
    }
    // In "{index}-x" open is 0 and close is 6, so the name is the 5 characters from position 1.
    // The match is exact: "{Index}", "{ index }" and "{}" fail.
    if (!is_token(rest.substr(open + 1, close - open - 1))) {
      return fail(template_error("The naming template contains an unsupported token."));
    }
    rest.remove_prefix(close + 1);
  }
  if (rest.find('}') != std::string_view::npos) {
    return fail(template_error("The naming template contains an unmatched closing brace."));
  }
  return {};
}

}  // namespace velloquin::batch
