#pragma once

#include <optional>

#include "framework/web/asset_scope.hpp"

typedef struct _WebKitWebContext WebKitWebContext;

namespace velloquin::framework::gtk {

// Serves asset://localhost/<percent-encoded absolute path> from the files inside the
// scope, and refuses everything else with an HTTP status (400, 403, 404). Without a
// scope (the protocol is off, or the cache folder is unknown) every request is
// refused. The file is streamed to the page, never read whole into memory.
void register_asset_scheme(WebKitWebContext* context, std::optional<web::AssetScope> scope);

}  // namespace velloquin::framework::gtk
