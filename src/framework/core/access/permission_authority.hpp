#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "framework/core/access/call_origin.hpp"
#include "framework/core/access/permissions.hpp"

namespace velloquin::framework {

// The permission checker: decides for every call whether its origin may run it. Built once
// at start-up from the manifests and the resolved list, never changed afterwards, so any
// thread may ask it at once.
class PermissionAuthority {
 public:
  PermissionAuthority() = default;
  PermissionAuthority(ManifestMap manifests, PermissionList list);

  // Nothing when the call may run; otherwise the refusal text. A "plugin:" key runs when a
  // grant of the allowed list covers the origin and no grant of the denied list does. Any
  // other name is the application's own command: with the application-command check off
  // it runs for local content only, with it on it is looked up like a key.
  std::optional<std::string> refusal(std::string_view command, const CallOrigin& origin) const;

  // The scope of a plug-in (empty when it has none).
  const Scope& plugin_scope(std::string_view plugin) const;

  const ManifestMap& manifests() const { return manifests_; }
  const PermissionList& list() const { return list_; }

  friend bool operator==(const PermissionAuthority&, const PermissionAuthority&) = default;

 private:
  ManifestMap manifests_;
  PermissionList list_;
};

// "Command <name> not allowed: no capability of this page grants it"
std::string command_not_allowed_text(std::string_view command);

}  // namespace velloquin::framework
