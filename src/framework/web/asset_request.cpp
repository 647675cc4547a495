#include "framework/web/asset_request.hpp"

#include <optional>
#include <vector>

#include "framework/web/mime_type.hpp"
#include "platform/canonical_path.hpp"
#include "platform/open_file.hpp"
#include "platform/path_compare.hpp"
#include "text/path_components.hpp"

namespace velloquin::framework::web {
namespace {

std::optional<int> hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<std::string> percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out.push_back(text[i]);
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const auto high = hex_value(text[i + 1]);
    const auto low = hex_value(text[i + 2]);
    if (!high || !low) return std::nullopt;
    out.push_back(static_cast<char>(*high * 16 + *low));
    i += 2;
  }
  return out;
}

struct CanonicalScope {
  std::vector<std::filesystem::path> allow;
  std::vector<std::filesystem::path> deny;

  bool contains(const std::filesystem::path& canonical) const {
    for (const auto& folder : deny) {
      if (platform::path_is_within(canonical, folder)) return false;
    }
    for (const auto& folder : allow) {
      // The folder itself is not one of its files.
      if (platform::path_is_within(canonical, folder) && !platform::same_path(canonical, folder)) return true;
    }
    return false;
  }
};

// Folders that do not exist (yet) hold nothing to serve, or to deny.
CanonicalScope canonical_scope(const AssetScope& scope) {
  CanonicalScope canonical;
  for (const auto& folder : scope.allow) {
    if (auto resolved = platform::canonicalize(folder)) canonical.allow.push_back(std::move(*resolved));
  }
  for (const auto& folder : scope.deny) {
    if (auto resolved = platform::canonicalize(folder)) canonical.deny.push_back(std::move(*resolved));
  }
  return canonical;
}

bool lexically_inside(const std::filesystem::path& path, const AssetScope& scope) {
  for (const auto& folder : scope.allow) {
    if (platform::path_is_within(path, folder)) return true;
  }
  return false;
}

}  // namespace

int asset_refusal_status(AssetRefusal refusal) {
  switch (refusal) {
    case AssetRefusal::malformed:
      return 400;
    case AssetRefusal::outside_scope:
      return 403;
    case AssetRefusal::not_found:
    case AssetRefusal::not_a_file:
      return 404;
    case AssetRefusal::unreadable:
      break;
  }
  return 500;
}

std::string_view asset_refusal_text(AssetRefusal refusal) {
  switch (refusal) {
    case AssetRefusal::malformed:
      return "The asset address does not name a file path.";
    case AssetRefusal::outside_scope:
      return "The asset lies outside the permitted scope.";
    case AssetRefusal::not_found:
      return "The asset was not found.";
    case AssetRefusal::not_a_file:
      return "The asset is not a regular file.";
    case AssetRefusal::unreadable:
      break;
  }
  return "The asset could not be read.";
}

std::expected<std::filesystem::path, AssetRefusal> asset_path_of(std::string_view address_path) {
  // The address's own separator before the encoded path is not part of it.
  if (address_path.starts_with('/')) address_path.remove_prefix(1);
  auto decoded = percent_decode(address_path);
  if (!decoded || decoded->find('\0') != std::string::npos) return std::unexpected(AssetRefusal::malformed);
  const bool absolute = !decoded->empty() && decoded->front() == '/';
  std::string text = absolute ? std::move(*decoded) : "/" + *decoded;

  for (const std::string_view segment : text::path_components(text)) {
    if (segment == "." || segment == "..") return std::unexpected(AssetRefusal::malformed);
  }
  return std::filesystem::path(std::move(text));
}

std::expected<AssetFile, AssetRefusal> open_asset(std::string_view address_path, const AssetScope& scope) {
  auto path = asset_path_of(address_path);
  if (!path) return std::unexpected(path.error());

  const CanonicalScope canonical_folders = canonical_scope(scope);
  auto canonical = platform::canonicalize(*path);
  if (!canonical) {
    // Whether a file outside the scope exists is none of the page's business.
    const bool missing = canonical.error().kind == error::IoErrorKind::not_found;
    if (!lexically_inside(*path, scope)) return std::unexpected(AssetRefusal::outside_scope);
    return std::unexpected(missing ? AssetRefusal::not_found : AssetRefusal::unreadable);
  }
  if (!canonical_folders.contains(*canonical)) return std::unexpected(AssetRefusal::outside_scope);

  auto opened = platform::open_file(*canonical, platform::Links::no_follow);
  if (!opened) {
    const auto kind = opened.error().kind;
    return std::unexpected(kind == error::IoErrorKind::not_found ? AssetRefusal::not_found
                                                                 : AssetRefusal::unreadable);
  }
  if (opened->status.kind != platform::FileKind::regular) return std::unexpected(AssetRefusal::not_a_file);
  if (!canonical_folders.contains(opened->location)) return std::unexpected(AssetRefusal::outside_scope);

  return AssetFile{std::move(opened->file), opened->status.size, std::string(mime_type_for(*canonical))};
}

}  // namespace velloquin::framework::web
