#pragma once

#include <optional>

#include "framework/core/app_handle.hpp"
#include "framework/core/context.hpp"
#include "framework/gtk/window_state.hpp"
#include "framework/web/menu/menu_entry.hpp"

namespace velloquin::framework::gtk {

// What a chosen menu item does: a predefined item acts on the window or its page; every
// other item tells the page, with the menu event. Main thread only.
class MenuActions {
 public:
  explicit MenuActions(const WindowState& window) : window_(window) {}

  // Set once the application is built; until then a chosen item tells nobody.
  void attach(AppHandle app, const Context& context);

  void chosen(const web::MenuEntry& entry);

  // The application as the About box and the tray show it.
  const std::optional<AppHandle>& app() const { return app_; }
  const std::string& product_name() const { return product_name_; }
  const std::string& version() const { return version_; }
  const StaticImage& icon() const { return icon_; }

 private:
  void run(const web::MenuEntry& entry);

  const WindowState& window_;
  std::optional<AppHandle> app_;
  std::string product_name_;
  std::string version_;
  StaticImage icon_;
};

}  // namespace velloquin::framework::gtk
