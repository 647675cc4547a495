#pragma once

#include <expected>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/core/application.hpp"
#include "framework/core/context.hpp"

namespace velloquin::framework {

// What start-up is given by the program it runs in: the window, or the automation host.
// Once the application's core is built, build() sets up what the configuration asks of the
// front end (the main window and its web view); its failure ends start-up like a failed
// build, with its description. run() is then the front end's event loop.
class FrontEnd : public EventLoop {
 public:
  virtual std::expected<void, std::string> build(const AppHandle& app, const Context& context) = 0;
};

}  // namespace velloquin::framework
