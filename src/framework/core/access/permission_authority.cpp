/*
 * Decides whether a command may run by finding its grants under the exact command text and testing
 * them against the call's origin. The keys that command_key builds must therefore have the same
 * form as the plug-in command names that calls carry. The lists are only read after construction.
 */
#include "framework/core/access/permission_authority.hpp"

#include <algorithm>

namespace velloquin::framework {
namespace {

bool any_matches(const std::vector<GlobPattern>& patterns, const std::string& label) {
  return std::any_of(patterns.begin(), patterns.end(), [&](const GlobPattern& p) { return p.matches(label); });
}

// The kind of content must agree, and then either a window or a web view pattern is enough. A
// grant with no patterns at all covers nothing.
bool covers(const Grant& grant, const CallOrigin& origin) {
  if (grant.context != origin.context) return false;
  return any_matches(grant.windows, origin.window) || any_matches(grant.webviews, origin.webview);
}

bool granted(const CommandGrants& grants, std::string_view key, const CallOrigin& origin) {
  const auto it = grants.find(key);
  if (it == grants.end()) return false;
  return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& g) { return covers(g, origin); });
}

// Lets plugin_scope return a reference even when the plug-in has no entry.
const Scope kNoScope{};

}  // namespace

// The module and the command are joined with '|' after the prefix, so "window" and "close" end in
// "window|close".
std::string command_key(std::string_view module, std::string_view command) {
  std::string key(kPluginCommandPrefix);
  key += module;
  key += '|';
  key += command;
  return key;
}

std::string command_not_allowed_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not allowed: no capability of this page grants it";
  return text;
}

PermissionAuthority::PermissionAuthority(ManifestMap manifests, PermissionList list)
    : manifests_(std::move(manifests)), list_(std::move(list)) {}

std::optional<std::string> PermissionAuthority::refusal(std::string_view command,
                                                        const CallOrigin& origin) const {
  const bool framework_command = command.starts_with(kPluginCommandPrefix);
  if (!framework_command && !list_.application_command_check) {
    if (origin.context == ExecutionContext::local) return std::nullopt;
    return command_not_allowed_text(command);
  }
  // A covering denial wins over any number of allowances, and a command without an entry in the
  // allowed list is refused as well.
  if (granted(list_.denied, command, origin) || !granted(list_.allowed, command, origin))
    return command_not_allowed_text(command);
  return std::nullopt;
}

const Scope& PermissionAuthority::plugin_scope(std::string_view plugin) const {
  const auto it = list_.plugin_scopes.find(plugin);
  return it == list_.plugin_scopes.end() ? kNoScope : it->second;
}

}  // namespace velloquin::framework
