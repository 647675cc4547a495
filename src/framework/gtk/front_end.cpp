/*
 * Sets up the application's single window with its web view and runs the GTK main loop until that
 * window is destroyed. build() works in order of dependence: web context and content manager, the
 * view, the helpers attached to the view, then the window that takes the view in and starts the
 * load. The window and view pointers live in one shared WindowState, which the framework commands
 * read by reference. Destroying the window releases the helpers, sets those pointers to null and
 * quits the loop, so run() returns.
 */
#include "framework/gtk/front_end.hpp"

#include <optional>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "framework/core/page_listeners.hpp"
#include "framework/gtk/command_bridge.hpp"
#include "framework/gtk/desktop_shell.hpp"
#include "framework/gtk/dialog_commands.hpp"
#include "framework/gtk/gobject_ref.hpp"
#include "framework/gtk/load_failure.hpp"
#include "framework/gtk/main_window.hpp"
#include "framework/gtk/page_events.hpp"
#include "framework/gtk/page_guard.hpp"
#include "framework/gtk/page_popups.hpp"
#include "framework/gtk/pixbufs.hpp"
#include "framework/gtk/web_view.hpp"
#include "framework/gtk/window_commands.hpp"
#include "framework/web/asset_scope.hpp"
#include "framework/web/menu/menu_plugin.hpp"
#include "framework/web/page_origin.hpp"
#include "framework/web/tray/tray_plugin.hpp"
#include "platform/random_bytes.hpp"

namespace velloquin::framework::gtk {

// Member order matters, since members are destroyed from the last to the first. The state comes
// first because the references below and the desktop shell refer to it, and the guard stands
// before the bridge and the events, which are both given a reference to it.
struct GtkFrontEnd::Impl {
  GMainLoop* loop = nullptr;
  // What the framework commands read; they hold a reference to it, never a copy.
  WindowState state;
  // These two are aliases into the state, not pointers of their own: assigning to them here is
  // what makes the framework commands see the window appear or go.
  GtkWidget*& window = state.window;
  WebKitWebView*& web_view = state.web_view;
  GObjectRef<WebKitWebContext> context;
  GObjectRef<WebKitUserContentManager> content;
  std::unique_ptr<PageGuard> guard;
  std::unique_ptr<CommandBridge> bridge;
  std::unique_ptr<PageEvents> events;
  std::unique_ptr<LoadFailurePage> failure_page;
  // The menus and tray icons; they outlive the window, since tray icons do not need one.
  DesktopShell desktop{state};

  // The window is going: nothing may reach its web view from here on.
  void release_page() {
    // The order reverses build(): whatever was built on the guard goes before the guard. The
    // destructor calls this again after on_destroy has done so, so each step must bear being
    // repeated.
    desktop.window_gone();
    failure_page.reset();
    events.reset();
    bridge.reset();
    guard.reset();
    web_view = nullptr;
  }

  // GTK runs this handler before the window lets go of its child, so the helpers can still
  // disconnect from a live web view.
  static void on_destroy(GtkWidget*, gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    impl->release_page();
    impl->window = nullptr;
    if (impl->loop != nullptr) g_main_loop_quit(impl->loop);
  }
};

namespace {

// A secret of this run that only the bridge script knows, so that nothing but the script can
// make a call that the bridge takes.
std::expected<std::string, std::string> new_call_token() {
  // Sixteen bytes give a token of 32 hexadecimal digits.
  std::uint8_t bytes[16];
  if (!platform::fill_random_bytes(bytes)) return std::unexpected("no random bytes for the command bridge");
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string token;
  for (const std::uint8_t byte : bytes) {
    // The high half goes first: the byte 0xa7 is written as "a" and then "7".
    token += kDigits[byte >> 4];
    token += kDigits[byte & 15];
  }
  return token;
}

// The first extension with the opener's name decides, and a later one of the same name is not
// looked at. The setting must be exactly the text "true"; a missing key or any other text counts
// as off.
bool opens_new_window_links(const AppHandle& app) {
  for (const Extension& extension : app.extensions()) {
    if (extension.name != kShellOpenerExtension) continue;
    const auto setting = extension.settings.find("open_new_window_links");
    return setting != extension.settings.end() && setting->second == "true";
  }
  return false;
}

}  // namespace

GtkFrontEnd::GtkFrontEnd() : impl_(std::make_unique<Impl>()) {}

// The tables are built on the state and the desktop shell inside Impl, so the commands must not be
// called once the front end is destroyed.
PluginCommandTable GtkFrontEnd::plugin_commands() {
  PluginCommandTable table = window_plugin_commands(impl_->state);
  table.merge(dialog_plugin_commands(impl_->state));
  table.merge(web::menu_plugin_commands(impl_->desktop));
  table.merge(web::tray_plugin_commands(impl_->desktop));
  return table;
}

// Destroying an open window runs on_destroy, which uses the loop, so the loop is dropped last. The
// second release covers a front end whose window was never made.
GtkFrontEnd::~GtkFrontEnd() {
  if (impl_->window != nullptr) gtk_widget_destroy(impl_->window);
  impl_->release_page();
  if (impl_->loop != nullptr) g_main_loop_unref(impl_->loop);
}

// Everything that can fail comes before the window is created, so after an error window() still
// answers null and run() returns at once.
std::expected<void, std::string> GtkFrontEnd::build(const AppHandle& app, const Context& context) {
  const config::AppConfig& config = context.config;
  if (impl_->window != nullptr) return std::unexpected("the main window already exists");
  // The application has one window, created at start-up; none is made later.
  if (config.windows.size() != 1) return std::unexpected("the configuration must list exactly one window");
  const auto window_config = config.windows.begin();
  const auto page = web::window_page_address(config, *window_config);
  if (!page) return std::unexpected("the configuration names no address for the interface");

  // Unlike gtk_init, this check returns false when no display can be opened, instead of ending the
  // process.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected("the display could not be opened");
  auto token = new_call_token();
  if (!token) return std::unexpected(token.error());
  impl_->state.config = *window_config;
  const std::string label = window_config->label;

  const std::optional<std::string> origin = web::application_origin(config);
  std::optional<web::AssetScope> scope =
      web::resolve_asset_scope(config.security.asset_protocol, config.identifier);
  impl_->context.reset(create_web_context(*window_config, std::move(scope)));
  impl_->content.reset(webkit_user_content_manager_new());

  GtkWidget* view =
      create_web_view(impl_->context.get(), impl_->content.get(), config.security, *window_config, origin, *token);
  impl_->web_view = WEBKIT_WEB_VIEW(view);
  impl_->guard = std::make_unique<PageGuard>(impl_->web_view, origin,
                                             [app, label] { app.page_listeners().clear(label); });
  impl_->bridge =
      std::make_unique<CommandBridge>(impl_->content.get(), *impl_->guard, app, CallOrigin::local(label), *token);
  // No container holds the view yet, so its reference is still floating. The helpers are released
  // while the view lives; then the reference is sunk to make it ours, the view destroyed and the
  // reference dropped.
  if (!impl_->bridge->registered()) {
    impl_->release_page();
    g_object_ref_sink(view);
    gtk_widget_destroy(view);
    g_object_unref(view);
    return std::unexpected("the command bridge could not be registered");
  }
  impl_->events = std::make_unique<PageEvents>(impl_->web_view, *impl_->guard, app, label);
  impl_->failure_page = std::make_unique<LoadFailurePage>(
      impl_->web_view, origin, window_config->background_color.value_or(config::Rgba{255, 255, 255, 255}));
  connect_page_popups(impl_->web_view, app, opens_new_window_links(app));

  // The loop exists before the destroy handler is connected, so that handler has something to
  // quit.
  impl_->loop = g_main_loop_new(nullptr, FALSE);
  impl_->window = create_main_window(*window_config);
  // The taskbar and the window switcher show it; the window manager reads it as _NET_WM_ICON.
  if (GObjectRef<GdkPixbuf> icon = GObjectRef<GdkPixbuf>::adopt(pixbuf_of(context.default_window_icon)))
    gtk_window_set_icon(GTK_WINDOW(impl_->window), icon.get());
  impl_->desktop.attach(app, context);
  // Adding the view sinks its floating reference: from here on the window owns it and destroys it.
  gtk_container_add(GTK_CONTAINER(impl_->window), view);
  g_signal_connect(impl_->window, "destroy", G_CALLBACK(&Impl::on_destroy), impl_.get());
  show_main_window(impl_->window, *window_config);
  webkit_web_view_load_uri(impl_->web_view, page->c_str());
  return {};
}

int GtkFrontEnd::run(const AppHandle&) {
  // Quitting a loop that is not yet running has no lasting effect, so without this test a window
  // closed before run() would leave the loop running with nothing to end it.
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
