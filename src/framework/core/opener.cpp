/*
 * Forwards open and reveal requests to the installed backend, and separately decides whether a URL
 * is within a scope. The scope check refuses text that is not one token, lowers the scheme's case,
 * then tries the denied entries before the allowed ones. The open functions do not run that check
 * themselves.
 */
#include "framework/core/opener.hpp"

#include <algorithm>
#include <string>

#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace velloquin::framework {
namespace {

OpenerResult call(const std::function<OpenerResult(const std::string&)>& function, std::string_view target) {
  // Calling an empty std::function would throw, so a missing backend function becomes an ordinary
  // failure.
  if (!function) return std::unexpected(std::string(kOpenerUnavailableText));
  return function(std::string(target));
}

// A URL goes to the opener as one argument that the system's handler reads again: one with a
// control character or white space in it could be taken as more than one thing.
bool is_one_token(std::string_view url) {
  for (std::size_t at = 0; at < url.size();) {
    const text::Decoded decoded = text::decode_utf8_lossy_at(url, at);
    const char32_t c = decoded.scalar;
    // Decoded scalars are tested, not bytes, so the C1 controls and white space outside ASCII are
    // caught too.
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F) || text::is_white_space(c)) return false;
    at += decoded.length;
  }
  return true;
}

bool is_scheme_character(char c, bool first) {
  const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  if (first) return letter;
  return letter || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// Schemes are case-insensitive (RFC 3986 section 3.1) and the scope writes them in lower case.
std::string with_lower_case_scheme(std::string_view url) {
  std::string out(url);
  const std::size_t colon = out.find(':');
  // Text without a well-formed scheme is returned unchanged, and the patterns then judge it as it
  // stands.
  if (colon == std::string::npos || colon == 0) return out;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!is_scheme_character(out[i], i == 0)) return out;
  }
  for (std::size_t i = 0; i < colon; ++i) {
    if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] - 'A' + 'a');
  }
  return out;
}

// An entry of another shape, or one whose pattern does not compile, matches nothing.
bool entry_matches(const json::Value& entry, std::string_view url) {
  if (!entry.is_object()) return false;
  const auto it = entry.as_object().find("url");
  if (it == entry.as_object().end() || !it->second.is_string()) return false;
  auto pattern = GlobPattern::compile(it->second.as_string());
  return pattern && pattern->matches(url);
}

}  // namespace

OpenerResult Opener::open_url(std::string_view url) const {
  return call(backend_.open, url);
}

OpenerResult Opener::open_path(std::string_view path) const {
  return call(backend_.open, path);
}

OpenerResult Opener::reveal_item_in_dir(std::string_view path) const {
  return call(backend_.reveal, path);
}

bool url_in_scope(std::string_view given, const Scope& scope) {
  if (!is_one_token(given)) return false;
  const std::string url = with_lower_case_scheme(given);
  const auto matches = [&](const json::Value& entry) { return entry_matches(entry, url); };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return false;
  // An empty allow list lets nothing through.
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches);
}

}  // namespace velloquin::framework
