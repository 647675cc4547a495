#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/core/access/glob_pattern.hpp"
#include "json/value.hpp"

namespace velloquin::framework {

// Where a page's content comes from: the application's own interface, or anything else.
enum class ExecutionContext : unsigned char { local, remote };

// The permission of one command for one kind of caller: its content, the windows or web
// views (by label pattern) it covers, and the command scope it carries, if any.
struct Grant {
  ExecutionContext context = ExecutionContext::local;
  std::vector<GlobPattern> windows;
  std::vector<GlobPattern> webviews;
  std::optional<std::string> scope;

  friend bool operator==(const Grant&, const Grant&) = default;
};

// What a scope lets through and keeps out: JSON-like values whose meaning belongs to the
// command or plug-in that reads them. A deny match wins.
struct Scope {
  std::vector<json::Value> allow;
  std::vector<json::Value> deny;

  friend bool operator==(const Scope&, const Scope&) = default;
};

// A command key is "plugin:<module>|<command>". Every map is ordered by key bytes.
using CommandGrants = std::map<std::string, std::vector<Grant>, std::less<>>;

// The capabilities of the application, resolved against the permission manifests.
struct PermissionList {
  CommandGrants allowed;
  CommandGrants denied;
  std::map<std::string, Scope, std::less<>> command_scopes;
  std::map<std::string, Scope, std::less<>> plugin_scopes;
  // On: commands without the "plugin:" prefix are checked against the list too; off:
  // the application's own content reaches the command handler unchecked.
  bool application_command_check = false;

  friend bool operator==(const PermissionList&, const PermissionList&) = default;
};

// One permission of a manifest: the commands it allows or denies, and the scope values it
// adds to its plug-in's scope.
struct PermissionDefinition {
  std::vector<std::string> allow_commands;
  std::vector<std::string> deny_commands;
  std::vector<json::Value> scope_allow;
  std::vector<json::Value> scope_deny;

  friend bool operator==(const PermissionDefinition&, const PermissionDefinition&) = default;
};

// A module's or plug-in's own definitions: its permissions and its named sets, which list
// permissions of this manifest (by name) or of another one (by "<manifest>:<name>").
struct PermissionManifest {
  std::string name;
  // The module name in the command keys ("window" for "core:window"); empty for a
  // manifest that only holds sets.
  std::string module;
  std::map<std::string, PermissionDefinition, std::less<>> permissions;
  std::map<std::string, std::vector<std::string>, std::less<>> sets;

  friend bool operator==(const PermissionManifest&, const PermissionManifest&) = default;
};

using ManifestMap = std::map<std::string, PermissionManifest, std::less<>>;

// The command key of a module's command.
std::string command_key(std::string_view module, std::string_view command);

inline constexpr std::string_view kPluginCommandPrefix = "plugin:";

}  // namespace velloquin::framework
