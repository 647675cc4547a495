/*
 * Builds one command table out of the six window-independent plugin tables, so that a front end
 * can register them together.
 */
#include "framework/web/core_plugins.hpp"

namespace velloquin::framework::web {

PluginCommandTable portable_plugin_commands(ImageDecoding decoding) {
  PluginCommandTable table;
  // Each table is copied into `part` because initializer-list elements are const and merge moves
  // entries out of its argument.
  for (PluginCommandTable part : {app_plugin_commands(), event_plugin_commands(), path_plugin_commands(),
                                  image_plugin_commands(std::move(decoding)), resources_plugin_commands(),
                                  opener_plugin_commands()}) {
    table.merge(part);
  }
  return table;
}

}  // namespace velloquin::framework::web
