#include "model/project/stored_path.hpp"

#include "platform/canonical_path.hpp"
#include "platform/path_compare.hpp"
#include "text/lossy_utf8.hpp"
#include "text/white_space.hpp"

namespace velloquin::model::project {
namespace {

constexpr std::string_view kInvalidPath = "A project path is invalid.";

// The components of a path text split at "/", empty ones (doubled or trailing
// separators) dropped.
std::vector<std::string_view> components(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('/', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  if (auto canonical = platform::canonicalize(path)) return std::move(*canonical);
  return path;
}

}  // namespace

std::filesystem::path document_folder(const std::filesystem::path& document_path) {
  std::filesystem::path parent = document_path.parent_path();
  if (parent.empty()) parent = ".";
  return canonical_or_same(parent);
}

Result<std::string> relativize_stored_path(std::string_view path, const std::filesystem::path& folder) {
  if (text::trim_white_space(path).empty() || path.find('\0') != std::string_view::npos) {
    return fail(error::new_app_error(ErrorCode::invalid_input, kInvalidPath));
  }
  const std::filesystem::path source = canonical_or_same(std::filesystem::path(path));
  if (auto rest = platform::path_below(source, folder)) {
    bool climbs = false;
    for (const auto& part : *rest) climbs = climbs || part == "..";
    if (!climbs) return rest->empty() ? std::string(".") : text::lossy_path_text(*rest);
  }
  return text::lossy_path_text(source);
}

Result<std::vector<std::string>> relativize_paths(const std::filesystem::path& document_path,
                                                  const std::vector<std::string>& paths) {
  const std::filesystem::path folder = document_folder(document_path);
  std::vector<std::string> stored;
  stored.reserve(paths.size());
  for (const std::string& path : paths) {
    auto one = relativize_stored_path(path, folder);
    if (!one) return fail(std::move(one.error()));
    stored.push_back(std::move(*one));
  }
  return stored;
}

std::string resolved_path_text(const std::filesystem::path& path) {
  return text::lossy_path_text(path);
}

std::string resolve_stored_path(std::string_view stored, const std::filesystem::path& base) {
  if (stored.starts_with('/')) return std::string(stored);
  const std::string base_text = text::lossy_path_text(base);
  const bool absolute = base_text.starts_with('/');
  std::vector<std::string_view> parts;
  for (std::string_view part : components(base_text)) {
    if (part != ".") parts.push_back(part);
  }
  for (std::string_view part : components(stored)) {
    if (part == ".") continue;
    if (part == ".." && !parts.empty() && parts.back() != "..") {
      parts.pop_back();
      continue;
    }
    // Above the root there is nothing to climb to; a relative base keeps the "..".
    if (part == ".." && absolute) continue;
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  if (out.empty()) out = ".";
  return out;
}

std::vector<std::string> resolve_stored_paths(const std::vector<std::string>& stored,
                                              const std::filesystem::path& canonical_document_path) {
  std::filesystem::path base = canonical_document_path.parent_path();
  if (base.empty()) base = ".";
  std::vector<std::string> resolved;
  resolved.reserve(stored.size());
  for (const std::string& path : stored) resolved.push_back(resolve_stored_path(path, base));
  return resolved;
}

bool is_relative_with_traversal(std::string_view path) {
  if (path.starts_with('/')) return false;
  for (std::string_view part : components(path)) {
    if (part == "..") return true;
  }
  return false;
}

}  // namespace velloquin::model::project
