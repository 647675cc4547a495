/*
 * Joins policy directives into one header-style text, keeping their order; an empty list gives an
 * empty text.
 */
#include "config/content_security_policy.hpp"

namespace velloquin::config {

std::string content_security_policy_text(std::span<const CspDirective> directives) {
  std::string text;
  for (const CspDirective& directive : directives) {
    // Text already present means an earlier directive, so no separator leads or trails:
    // "default-src 'self'; img-src data:".
    if (!text.empty()) text += "; ";
    text += directive.name;
    for (const std::string& source : directive.sources) {
      text += ' ';
      text += source;
    }
  }
  return text;
}

}  // namespace velloquin::config
