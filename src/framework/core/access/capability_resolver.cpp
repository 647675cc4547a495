/*
 * Flattens configured capabilities into grants per command and scopes per module. Each
 * capability's label patterns are compiled into one grant, its permission identifiers are expanded
 * through sets down to single permissions, and the grant is filed under every command that those
 * allow or deny. The first pattern or identifier that fails ends the whole resolution, so no
 * partial list is returned.
 */
#include "framework/core/access/capability_resolver.hpp"

#include <algorithm>
#include <set>

namespace velloquin::framework {
namespace {

// One permission reached by expansion, with its manifest, which supplies the module for command
// keys. Both pointers lead into the ManifestMap, so the map must stay unchanged while leaves are
// in use.
struct Leaf {
  const PermissionManifest* manifest;
  const PermissionDefinition* permission;
};

// Expands sets depth first. expanding_ holds the sets on the current path, not every set seen:
// that stops cycles, yet a set reached by two separate routes is expanded twice. The repeated
// leaves do no harm, because grants and scope values are added only once.
class Resolver {
 public:
  explicit Resolver(const ManifestMap& manifests) : manifests_(manifests) {}

  // The permissions an identifier stands for, sets expanded.
  std::expected<void, std::string> expand(const std::string& identifier, std::vector<Leaf>& out) {
    // The split is at the last colon because manifest names can hold one themselves:
    // "core:window:allow-close" means "allow-close" in the manifest "core:window".
    const std::size_t colon = identifier.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == identifier.size())
      return std::unexpected("the permission \"" + identifier + "\" does not name its manifest");
    const auto manifest = manifests_.find(std::string_view(identifier).substr(0, colon));
    if (manifest == manifests_.end())
      return std::unexpected("no manifest holds the permission \"" + identifier + "\"");
    const std::string_view name = std::string_view(identifier).substr(colon + 1);
    // Sets are looked up first, so a set hides a permission of the same name.
    if (const auto set = manifest->second.sets.find(name); set != manifest->second.sets.end()) {
      // A set that reaches itself again adds nothing new.
      if (!expanding_.insert(identifier).second) return {};
      for (const std::string& member : set->second) {
        // A member without a colon belongs to this manifest: in "core:window", "allow-title"
        // becomes "core:window:allow-title". One with a colon, such as "core:app:default", is
        // already complete.
        const std::string full = member.find(':') == std::string::npos ? manifest->first + ":" + member : member;
        if (auto done = expand(full, out); !done) return done;
      }
      // Off the path again, so that a later member may reach this set. An error return skips this,
      // but resolve_capabilities then drops the resolver.
      expanding_.erase(identifier);
      return {};
    }
    const auto permission = manifest->second.permissions.find(name);
    if (permission == manifest->second.permissions.end())
      return std::unexpected("the manifest \"" + manifest->first + "\" has no permission \"" + std::string(name) +
                             "\"");
    out.push_back(Leaf{&manifest->second, &permission->second});
    return {};
  }

 private:
  const ManifestMap& manifests_;
  std::set<std::string, std::less<>> expanding_;
};

std::expected<std::vector<GlobPattern>, std::string> compile_all(const std::vector<std::string>& patterns) {
  std::vector<GlobPattern> compiled;
  for (const std::string& pattern : patterns) {
    auto glob = GlobPattern::compile(pattern);
    if (!glob) return std::unexpected("the label pattern \"" + pattern + "\" does not compile: " + glob.error());
    compiled.push_back(std::move(*glob));
  }
  return compiled;
}

void add_grant(CommandGrants& grants, const std::string& module, const std::string& command, const Grant& grant) {
  auto& list = grants[command_key(module, command)];
  if (std::find(list.begin(), list.end(), grant) == list.end()) list.push_back(grant);
}

void add_values(std::vector<json::Value>& to, const std::vector<json::Value>& values) {
  for (const json::Value& value : values) {
    if (std::find(to.begin(), to.end(), value) == to.end()) to.push_back(value);
  }
}

}  // namespace

std::expected<PermissionList, std::string> resolve_capabilities(std::span<const config::Capability> capabilities,
                                                                const ManifestMap& manifests) {
  PermissionList list;
  for (const config::Capability& capability : capabilities) {
    auto windows = compile_all(capability.windows);
    if (!windows) return std::unexpected(std::move(windows.error()));
    auto webviews = compile_all(capability.webviews);
    if (!webviews) return std::unexpected(std::move(webviews.error()));
    // A grant is for one kind of content: a capability that is not local grants to remote content
    // only.
    const Grant grant{capability.local ? ExecutionContext::local : ExecutionContext::remote, std::move(*windows),
                      std::move(*webviews), std::nullopt};

    Resolver resolver(manifests);
    std::vector<Leaf> leaves;
    for (const std::string& identifier : capability.permissions) {
      if (auto done = resolver.expand(identifier, leaves); !done) return std::unexpected(std::move(done.error()));
    }
    for (const Leaf& leaf : leaves) {
      for (const std::string& command : leaf.permission->allow_commands)
        add_grant(list.allowed, leaf.manifest->module, command, grant);
      for (const std::string& command : leaf.permission->deny_commands)
        add_grant(list.denied, leaf.manifest->module, command, grant);
      if (!leaf.permission->scope_allow.empty() || !leaf.permission->scope_deny.empty()) {
        // Scopes are kept per module, so the values of all capabilities that reach it are merged,
        // whatever their label patterns.
        Scope& scope = list.plugin_scopes[leaf.manifest->module];
        add_values(scope.allow, leaf.permission->scope_allow);
        add_values(scope.deny, leaf.permission->scope_deny);
      }
    }
  }
  return list;
}

}  // namespace velloquin::framework
