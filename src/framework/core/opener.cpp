#include "framework/core/opener.hpp"

#include <algorithm>

namespace velloquin::framework {
namespace {

OpenerResult call(const std::function<OpenerResult(const std::string&)>& function, std::string_view target) {
  if (!function) return std::unexpected(std::string(kOpenerUnavailableText));
  return function(std::string(target));
}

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

bool url_in_scope(std::string_view url, const Scope& scope) {
  const auto matches = [&](const json::Value& entry) { return entry_matches(entry, url); };
  if (std::any_of(scope.deny.begin(), scope.deny.end(), matches)) return false;
  return std::any_of(scope.allow.begin(), scope.allow.end(), matches);
}

}  // namespace velloquin::framework
