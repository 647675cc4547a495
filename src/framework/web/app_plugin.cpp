#include <limits>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/core/context.hpp"
#include "framework/core/page_listeners.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::web {
namespace {

constexpr const char* kNoConfiguration = "The application was built without a configuration.";

// A text of the configuration, as a JSON string.
template <class Field>
PluginCommand config_text(Field field) {
  return [field](InvokeCall call) {
    const Context* context = call.app.context();
    if (context == nullptr) {
      call.reply.reject(json::Value(kNoConfiguration));
      return;
    }
    call.reply.resolve(json::to_compact_json(json::Value(std::string(field(*context)))));
  };
}

PluginCommand constant(const char* json_text) {
  return [json_text](InvokeCall call) { call.reply.resolve(json_text); };
}

// The application's own events (the other platforms' back button and the like, which this
// desktop never sends) reach the listeners that the page registers for the application.
void register_listener(InvokeCall call) {
  const PluginArgs args(call);
  auto event = args.event_name("event");
  if (!event) return answer(call, std::unexpected(event.error()));
  auto handler = args.unsigned_number("handler", kLargestPageNumber);
  if (!handler) return answer(call, std::unexpected(handler.error()));
  const std::uint64_t id = call.app.page_listeners().add(call.origin.webview, std::move(*event),
                                                         EventTarget{EventTarget::Kind::app, {}}, *handler);
  answer(call, std::to_string(id));
}

void remove_listener(InvokeCall call) {
  const PluginArgs args(call);
  auto event = args.text("event");
  if (!event) return answer(call, std::unexpected(event.error()));
  auto id = args.unsigned_number("id", std::numeric_limits<std::uint64_t>::max());
  if (!id) return answer(call, std::unexpected(id.error()));
  // As with event|unlisten, a listener already gone is no fault.
  call.app.page_listeners().remove(call.origin.webview, *event, *id);
  answer(call, std::string("null"));
}

}  // namespace

PluginCommandTable app_plugin_commands() {
  PluginCommandTable table;
  table.emplace(command_key("app", "name"), config_text([](const Context& c) { return c.config.product_name; }));
  table.emplace(command_key("app", "version"), config_text([](const Context& c) { return c.config.version; }));
  table.emplace(command_key("app", "identifier"),
                config_text([](const Context& c) { return c.config.identifier; }));
  // The framework is built with the program, so it carries the program's version.
  table.emplace(command_key("app", "toolkit_version"),
                config_text([](const Context& c) { return c.config.version; }));
  // Run from where it was built, not from an installed package.
  table.emplace(command_key("app", "bundle_type"), constant("null"));
  table.emplace(command_key("app", "supports_multiple_windows"), constant("true"));
  table.emplace(command_key("app", "register_listener"), register_listener);
  table.emplace(command_key("app", "remove_listener"), remove_listener);
  return table;
}

}  // namespace velloquin::framework::web
