#pragma once

#include "framework/core/access/permissions.hpp"

namespace velloquin::framework {

// The framework's own permission manifests. Each module's command `x_y` has the
// permission "allow-x-y"; its set "default" lists what a page may safely call.

// The core: "core" (only the set "default", which is the nine module defaults) and
// "core:app", "core:event", "core:image", "core:menu", "core:path", "core:resources",
// "core:tray", "core:webview", "core:window".
ManifestMap core_permission_manifests();

// The file-dialog plug-in "dialog": open, save and message. Its default allows all three.
PermissionManifest dialog_permission_manifest();

// The opener plug-in "opener": open_url, open_path, reveal_item_in_dir, and the scope
// permission "allow-default-urls" (mailto, tel, http and https URLs). Its default is
// open_url, reveal_item_in_dir and the default URLs.
PermissionManifest opener_permission_manifest();

}  // namespace velloquin::framework
