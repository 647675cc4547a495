#pragma once

#include <expected>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/core/application.hpp"
#include "framework/core/context.hpp"
#include "framework/core/invoke_call.hpp"

namespace velloquin::framework {

// What start-up is given by the program it runs in: the window, or the automation host.
// Once the application's core is built, build() sets up what the configuration asks of the
// front end (the main window and its web view); its failure ends start-up like a failed
// build, with its description. run() is then the front end's event loop.
class FrontEnd : public EventLoop {
 public:
  // The framework commands that only this front end can serve (the window's and the web
  // view's queries, the file dialogs); start-up adds them to the application before it is
  // built. They may keep a pointer to the front end, which outlives the application's run.
  virtual PluginCommandTable plugin_commands() { return {}; }

  virtual std::expected<void, std::string> build(const AppHandle& app, const Context& context) = 0;
};

}  // namespace velloquin::framework
