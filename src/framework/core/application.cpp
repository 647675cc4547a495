/*
 * Collects the parts of an application in a builder, turns them into one shared core with a
 * started runtime, and shuts that runtime down when the owning Application goes. Setters only
 * store values; a bad state is remembered and reported by build().
 */
#include "framework/core/application.hpp"

#include <utility>

#include "framework/core/app_core.hpp"

namespace velloquin::framework {

Application::Application(Application&& other) noexcept : handle_(std::move(other.handle_)) {
  // A moved-from optional still holds a value, so without the reset the other destructor would
  // call shutdown through an emptied handle.
  other.handle_.reset();
}

Application& Application::operator=(Application&& other) noexcept {
  // Self-assignment must not get past here, or it would stop the runtime and then drop the handle.
  if (this != &other) {
    stop_runtime();
    handle_ = std::move(other.handle_);
    other.handle_.reset();
  }
  return *this;
}

Application::~Application() {
  stop_runtime();
}

void Application::stop_runtime() {
  // Shutdown is explicit because other handles may keep the core, and so the executor, alive. A
  // moved-from application has nothing to stop.
  if (handle_) handle_->runtime().shutdown();
}

int Application::run(EventLoop& loop) {
  return loop.run(*handle_);
}

Builder& Builder::extension(Extension extension) {
  extensions_.push_back(std::move(extension));
  return *this;
}

void Builder::add_state(std::type_index type, std::shared_ptr<void> state) {
  // The first error wins, and states registered after it are ignored.
  if (error_) return;
  if (!state) {
    error_ = "a null state was registered";
    return;
  }
  if (!states_.emplace(type, std::move(state)).second) error_ = "a state of one type was registered twice";
}

Builder& Builder::invoke_handler(InvokeHandler handler) {
  handler_ = std::move(handler);
  return *this;
}

Builder& Builder::payload_parser(PayloadParser parser) {
  parser_ = std::move(parser);
  return *this;
}

Builder& Builder::context(Context context) {
  context_ = std::make_shared<const Context>(std::move(context));
  return *this;
}

Builder& Builder::plugin_command(std::string key, PluginCommand command) {
  plugins_.insert_or_assign(std::move(key), std::move(command));
  return *this;
}

Builder& Builder::plugin_commands(PluginCommandTable commands) {
  for (auto& [key, command] : commands) plugins_.insert_or_assign(key, std::move(command));
  return *this;
}

Builder& Builder::opener(Opener opener) {
  opener_ = std::move(opener);
  return *this;
}

Builder& Builder::runtime_options(Executor::Options options) {
  runtime_options_ = std::move(options);
  return *this;
}

std::expected<Application, std::string> Builder::build() {
  // Every member is taken out before the error check, so a failed build empties the builder too.
  std::optional<std::string> error = std::exchange(error_, std::nullopt);
  auto states = std::exchange(states_, {});
  auto extensions = std::exchange(extensions_, {});
  auto context = std::exchange(context_, nullptr);
  // The checker lives as long as the context that holds it.
  std::shared_ptr<const PermissionAuthority> permissions =
      context ? std::shared_ptr<const PermissionAuthority>(context, &context->permissions) : nullptr;
  Bridge bridge(std::exchange(handler_, nullptr), std::exchange(parser_, nullptr), std::exchange(plugins_, {}),
                std::move(permissions));
  Opener opener = std::exchange(opener_, Opener());
  Executor::Options options = std::exchange(runtime_options_, {});
  // Checked before the executor starts, so a bad registration starts no runtime.
  if (error) return std::unexpected(std::move(*error));

  auto runtime = Executor::start(std::move(options));
  if (!runtime) return std::unexpected(std::move(runtime.error()));
  auto core = std::make_shared<detail::AppCore>(std::move(*runtime), std::move(states), std::move(extensions),
                                                std::move(bridge), std::move(context), std::move(opener));
  return Application(AppHandle(std::move(core)));
}

}  // namespace velloquin::framework
