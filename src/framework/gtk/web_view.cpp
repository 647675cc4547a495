#include "framework/gtk/web_view.hpp"

#include <webkit2/webkit2.h>

#include "framework/gtk/asset_scheme.hpp"
#include "framework/gtk/gobject_ref.hpp"
#include "framework/web/page_scripts.hpp"

namespace velloquin::framework::gtk {
namespace {

GdkRGBA to_gdk(const config::Rgba& colour) {
  return GdkRGBA{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
}

GObjectRef<WebKitSettings> page_settings(const config::WindowConfig& window) {
  GObjectRef<WebKitSettings> settings = GObjectRef<WebKitSettings>::adopt(webkit_settings_new());
  webkit_settings_set_enable_javascript(settings.get(), window.javascript_enabled);
  if (window.devtools) webkit_settings_set_enable_developer_extras(settings.get(), *window.devtools);
  if (window.user_agent) webkit_settings_set_user_agent(settings.get(), window.user_agent->c_str());
  return settings;
}

void add_bridge_script(WebKitUserContentManager* content, const std::optional<std::string>& application_origin,
                       const std::string& token) {
  // Without an origin of its own the application has no page to give the bridge to.
  if (!application_origin) return;
  const std::string source = web::bridge_script(*application_origin, token);
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebKitWebContext* create_web_context(const config::WindowConfig& window,
                                     std::optional<web::AssetScope> scope) {
  WebKitWebContext* context = nullptr;
  if (window.incognito) {
    GObjectRef<WebKitWebsiteDataManager> data =
        GObjectRef<WebKitWebsiteDataManager>::adopt(webkit_website_data_manager_new_ephemeral());
    context = webkit_web_context_new_with_website_data_manager(data.get());
  } else {
    context = webkit_web_context_new();
  }
  register_asset_scheme(context, std::move(scope));
  return context;
}

GtkWidget* create_web_view(WebKitWebContext* context, WebKitUserContentManager* content,
                           const config::SecurityConfig& security, const config::WindowConfig& window,
                           const std::optional<std::string>& application_origin, const std::string& token) {
  add_bridge_script(content, application_origin, token);
  GObjectRef<WebKitSettings> settings = page_settings(window);
  const std::string policy =
      security.csp ? config::content_security_policy_text(*security.csp) : std::string();
  // The policy can only be given at construction.
  GtkWidget* widget = GTK_WIDGET(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
      settings.get(), "default-content-security-policy", security.csp ? policy.c_str() : nullptr, nullptr));
  if (window.background_color) {
    const GdkRGBA colour = to_gdk(*window.background_color);
    webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(widget), &colour);
  }
  if (!window.drag_drop_enabled) gtk_drag_dest_unset(widget);
  return widget;
}

}  // namespace velloquin::framework::gtk
