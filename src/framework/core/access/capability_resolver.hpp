#pragma once

#include <expected>
#include <span>
#include <string>

#include "config/capability.hpp"
#include "framework/core/access/permissions.hpp"

namespace velloquin::framework {

// Resolves capabilities against the manifests into the permission list: every permission
// that a capability names, directly or through sets, gives each of its commands one grant
// for the capability's content and label patterns (equal grants are kept once), and adds
// its scope values to its plug-in's scope. The error names the permission or pattern that
// could not be resolved.
std::expected<PermissionList, std::string> resolve_capabilities(std::span<const config::Capability> capabilities,
                                                                const ManifestMap& manifests);

}  // namespace velloquin::framework
