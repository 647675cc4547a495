#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <vector>

#include "framework/core/app_handle.hpp"
#include "framework/core/context.hpp"
#include "framework/core/executor.hpp"
#include "framework/core/extension.hpp"
#include "framework/core/invoke_call.hpp"
#include "framework/core/opener.hpp"

namespace velloquin::framework {

// What a front end provides: the window's loop, or the automation host's loop
// over its input. It receives calls and hands them to app.dispatch or
// app.dispatch_message, and delivers events it registered for with app.listen.
class EventLoop {
 public:
  virtual ~EventLoop() = default;
  // Runs until the application exits and gives the process's exit status.
  virtual int run(const AppHandle& app) = 0;
};

// A built application. Destroying it drains the runtime (see Executor): every
// call already taken is answered before the destructor returns. Handles that
// outlive it stay valid, but the runtime then refuses new work, so a call taken
// afterwards is answered with its dropped-call text.
class Application {
 public:
  Application(Application&& other) noexcept;
  Application& operator=(Application&&) noexcept;
  ~Application();

  const AppHandle& handle() const { return *handle_; }

  // Runs the front end's loop on the calling thread; gives its exit status.
  int run(EventLoop& loop);

 private:
  friend class Builder;
  explicit Application(AppHandle handle) : handle_(std::move(handle)) {}
  void stop_runtime();

  std::optional<AppHandle> handle_;
};

// Assembles the application at start-up.
class Builder {
 public:
  Builder& extension(Extension extension);

  // Registers the one shared value of type T that commands find through
  // AppHandle::state<T>(). A null pointer, or a second value of the same type,
  // makes build() fail.
  template <class T>
  Builder& manage(std::shared_ptr<T> state) {
    add_state(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(state)));
    return *this;
  }

  // Installs the one command handler in place of the default, which takes nothing.
  Builder& invoke_handler(InvokeHandler handler);

  Builder& payload_parser(PayloadParser parser);

  // What start-up built: the configuration, package information and permission checker
  // that the bridge and the framework commands read.
  Builder& context(Context context);

  // A framework command under its key ("plugin:<module>|<command>"); a later one for the
  // same key replaces the earlier one.
  Builder& plugin_command(std::string key, PluginCommand command);
  Builder& plugin_commands(PluginCommandTable commands);

  Builder& opener(Opener opener);

  Builder& runtime_options(Executor::Options options);

  // Starts the runtime and gives the application, or the description of why it
  // could not be built. The builder is left empty.
  std::expected<Application, std::string> build();

 private:
  void add_state(std::type_index type, std::shared_ptr<void> state);

  std::vector<Extension> extensions_;
  std::map<std::type_index, std::shared_ptr<void>> states_;
  InvokeHandler handler_;
  PayloadParser parser_;
  std::shared_ptr<const Context> context_;
  PluginCommandTable plugins_;
  Opener opener_;
  Executor::Options runtime_options_;
  std::optional<std::string> error_;
};

}  // namespace velloquin::framework
