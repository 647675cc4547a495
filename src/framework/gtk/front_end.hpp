#pragma once

#include <expected>
#include <memory>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/core/context.hpp"
#include "framework/core/front_end.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace velloquin::framework::gtk {

// The window front end: GTK 3 and WebKitGTK on the process's main thread. It builds
// the configured main window with its web view, command bridge, events and asset
// protocol, opens the interface's page at the development address, and runs the GTK
// main loop until the window is closed. Every member is for the main thread alone.
class GtkFrontEnd final : public FrontEnd {
 public:
  GtkFrontEnd();
  ~GtkFrontEnd() override;
  GtkFrontEnd(const GtkFrontEnd&) = delete;
  GtkFrontEnd& operator=(const GtkFrontEnd&) = delete;

  // The window's, the web view's and the file dialogs' framework commands.
  PluginCommandTable plugin_commands() override;

  // Opens the display, creates the one window of the configuration and starts
  // loading its page. The error describes what could not be set up.
  std::expected<void, std::string> build(const AppHandle& app, const Context& context) override;

  // Runs until the main window is closed, then answers 0. Answers 0 at once when the
  // window is already gone (or was never built).
  int run(const AppHandle& app) override;

  // Closes the main window as the user would; run() then returns.
  void close();

  // The main window and its web view while the window is open; null otherwise.
  GtkWidget* window() const;
  WebKitWebView* web_view() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velloquin::framework::gtk
