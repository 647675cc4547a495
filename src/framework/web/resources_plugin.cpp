/*
 * Lets the page give back a numbered resource, answering null once the app's table has closed it
 * and an error text when the number names nothing.
 */
#include <limits>
#include <string>

#include "framework/core/app_handle.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"

namespace velloquin::framework::web {

PluginCommandTable resources_plugin_commands() {
  PluginCommandTable table;
  table.emplace(command_key("resources", "close"), [](InvokeCall call) {
    const PluginArgs args(call);
    // This bound keeps the cast to 32 bits below from changing the number.
    auto rid = args.unsigned_number("rid", std::numeric_limits<std::uint32_t>::max());
    if (!rid) return answer(call, std::unexpected(rid.error()));
    if (!call.app.resources().close(static_cast<std::uint32_t>(*rid)))
      return answer(call, std::unexpected("There is no resource " + std::to_string(*rid) + "."));
    answer(call, std::string("null"));
  });
  return table;
}

}  // namespace velloquin::framework::web
