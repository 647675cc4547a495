#include "limits/file_name.hpp"

#include "limits/limits.hpp"
#include "text/white_space.hpp"

namespace velloquin::limits {
namespace {

bool is_replaced(unsigned char byte) {
  switch (byte) {
    case '"':
    case '*':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '\\':
    case '|':
      return true;
    default:
      return byte < 0x20;
  }
}

}  // namespace

// Every replaced character is ASCII and every byte of a multi-byte UTF-8 sequence is 0x80 or above, so
// replacing bytes is replacing characters.
std::string sanitize_file_name(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (is_replaced(static_cast<unsigned char>(c))) c = '_';
  }
  return result;
}

Result<std::string> validate_export_name(std::string_view name) {
  const std::string_view trimmed = text::trim_white_space(name);
  if (trimmed.empty() || trimmed == "." || trimmed == "..") {
    return fail(error::new_app_error(ErrorCode::invalid_input, kExportNameInvalidMessage));
  }
  return sanitize_file_name(trimmed);
}

}  // namespace velloquin::limits
