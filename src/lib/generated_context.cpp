/*
 * Assembles a framework context from compiled-in configuration functions and the caller's asset
 * table. Each configuration value passes through a helper that turns an error into an exception,
 * so a context is returned only when all of them succeeded. Permissions are built in two steps:
 * the manifests are gathered into one map, then the main window's capability is resolved against
 * it.
 */
#include "lib/generated_context.hpp"

#include <stdexcept>
#include <utility>

#include "config/default_window_icon.hpp"
#include "config/velloquin_capability.hpp"
#include "config/velloquin_config.hpp"
#include "framework/core/access/capability_resolver.hpp"
#include "framework/core/access/permission_manifests.hpp"

#ifndef VELLOQUIN_CONFIG_DIR
#define VELLOQUIN_CONFIG_DIR ""
#endif

namespace velloquin::lib {
namespace {

// Unwraps by moving out of its own parameter; a plain `return *value` would copy the content.
template <class T>
T or_fault(std::expected<T, std::string> value) {
  if (!value) throw std::logic_error(value.error());
  return std::move(*value);
}

}  // namespace

framework::Context generated_context(framework::AssetTable assets) {
  framework::Context context;
  context.config = or_fault(config::velloquin_config());
  context.package_info = or_fault(config::velloquin_package_info());

  framework::ManifestMap manifests = framework::core_permission_manifests();
  framework::PermissionManifest dialog = framework::dialog_permission_manifest();
  framework::PermissionManifest opener = framework::opener_permission_manifest();
  manifests.emplace(dialog.name, std::move(dialog));
  manifests.emplace(opener.name, std::move(opener));
  // An array of one, because the resolver is handed a group of capabilities.
  const config::Capability capabilities[] = {config::main_window_capability()};
  // Resolve before the next statement, which moves the manifests away; both plug-in manifests must
  // already be in the map.
  framework::PermissionList list = or_fault(framework::resolve_capabilities(capabilities, manifests));
  context.permissions = framework::PermissionAuthority(std::move(manifests), std::move(list));

  // One constant gives both width and height, so the icon has to be square.
  context.default_window_icon = framework::StaticImage{config::kDefaultWindowIconSide,
                                                       config::kDefaultWindowIconSide,
                                                       config::default_window_icon_rgba()};
  context.assets = std::move(assets);
  context.config_folder = VELLOQUIN_CONFIG_DIR;
  return context;
}

}  // namespace velloquin::lib
