#pragma once

#include <optional>
#include <string>

#include "config/app_config.hpp"
#include "framework/web/asset_scope.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebContext WebKitWebContext;

namespace velloquin::framework::gtk {

// The web context of a window: its own website data (kept in memory only for a
// private window) and the asset protocol over the scope. The caller owns the
// reference.
WebKitWebContext* create_web_context(const config::WindowConfig& window,
                                     std::optional<web::AssetScope> scope);

// A web view in that context with the content-security policy as its default policy
// (applied to every page as if sent with it), the page settings of the window, its
// background colour until the page paints, and the bridge script, with the calls' token,
// put into the application's own pages. It is a floating widget, for a container to take.
GtkWidget* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                           const config::SecurityConfig& security, const config::WindowConfig& window,
                           const std::optional<std::string>& application_origin, const std::string& token);

}  // namespace velloquin::framework::gtk
