#include <string>

#include "framework/core/context.hpp"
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
  return table;
}

}  // namespace velloquin::framework::web
