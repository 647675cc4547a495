#include "framework/gtk/front_end.hpp"

#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/gtk/command_bridge.hpp"
#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/main_window.hpp"
#include "framework/gtk/page_events.hpp"
#include "framework/gtk/page_guard.hpp"
#include "framework/gtk/web_view.hpp"
#include "framework/web/asset_scope.hpp"
#include "framework/web/page_origin.hpp"

namespace velloquin::framework::gtk {

struct GtkFrontEnd::Impl {
  GMainLoop* loop = nullptr;
  GtkWidget* window = nullptr;
  WebKitWebView* web_view = nullptr;
  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> content;
  std::unique_ptr<PageGuard> guard;
  std::unique_ptr<CommandBridge> bridge;
  std::unique_ptr<PageEvents> events;

  // The window is going: nothing may reach its web view from here on.
  void release_page() {
    events.reset();
    bridge.reset();
    guard.reset();
    web_view = nullptr;
  }

  static void on_destroy(GtkWidget*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->release_page();
    impl->window = nullptr;
    if (impl->loop != nullptr) g_main_loop_quit(impl->loop);
  }
};

GtkFrontEnd::GtkFrontEnd() : impl_(std::make_unique<Impl>()) {}

GtkFrontEnd::~GtkFrontEnd() {
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
  impl_->release_page();
  if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
}

std::expected<void, std::string> GtkFrontEnd::build(const AppHandle& app, const Context& context) {
  const config::AppConfig& config = context.config;
  if (impl_->window != nullptr) return std::unexpected("the main window already exists");
  // The application has one window, created at start-up; none is made later.
  if (config.windows.size() != 1) return std::unexpected("the configuration must list exactly one window");
  const auto window_config = config.windows.begin();
  const auto page = web::window_page_address(config, *window_config);
  if (!page) return std::unexpected("the configuration names no address for the interface");

  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("the display could not be opened");

  const std::optional<std::string> origin = web::application_origin(config);
  std::optional<web::AssetScope> scope =
      web::resolve_asset_scope(config.security.asset_protocol, config.identifier);
  impl_->context.reset(create_web_context(*window_config, std::move(scope)));
  impl_->content.reset(webkit_user_content_manager_new());

  GtkWidget* view =
      create_web_view(impl_->context.get(), impl_->content.get(), config.security, *window_config, origin);
  impl_->web_view = WEBKIT_WEB_VIEW(view);
  impl_->guard = std::make_unique<PageGuard>(impl_->web_view, origin);
  impl_->bridge = std::make_unique<CommandBridge>(impl_->content.get(), *impl_->guard, app);
  if (!impl_->bridge->registered()) {
    impl_->release_page();
    g_object_ref_sink(view);
    gtk_widget_destroy(view);
    g_object_unref(view);
    return std::unexpected("the command bridge could not be registered");
  }
  impl_->events = std::make_unique<PageEvents>(impl_->web_view, *impl_->guard, app);

  impl_->loop = g_main_loop_new(nullptr, FALSE);
  impl_->window = create_main_window(*window_config);
  gtk_container_add(GTK_CONTAINER(impl_->window), view);
  g_signal_connect(impl_->window, "destroy", G_CALLBACK(&Impl::on_destroy), impl_.get());
  show_main_window(impl_->window, *window_config);
  webkit_web_view_load_uri(impl_->web_view, page->c_str());
  return {};
}

int GtkFrontEnd::run(const AppHandle&) {
  if (impl_->window == nullptr) return 0;
  g_main_loop_run(impl_->loop);
  return 0;
}

void GtkFrontEnd::close() {
  if (impl_->window != nullptr) gtk_window_close(GTK_WINDOW(impl_->window));
}

GtkWidget* GtkFrontEnd::window() const {
  return impl_->window;
}

WebKitWebView* GtkFrontEnd::web_view() const {
  return impl_->web_view;
}

}  // namespace velloquin::framework::gtk
