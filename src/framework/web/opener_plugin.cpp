/*
 * Lets a page hand a URL to the system or show a file in its folder. Both commands read their
 * arguments, pass the request to the application's opener and answer once on whichever path they
 * leave by, with the opener's own error text when it fails.
 */
#include <string>

#include "framework/core/context.hpp"
#include "framework/core/opener.hpp"
#include "framework/web/core_plugins.hpp"
#include "framework/web/plugin_args.hpp"

namespace velloquin::framework::web {
namespace {

constexpr std::string_view kOpenerPlugin = "opener";

void open_url(InvokeCall call) {
  const PluginArgs args(call);
  auto url = args.text("url");
  if (!url) return answer(call, std::unexpected(url.error()));
  // Which program opens it is the system's choice; the page does not get to name one.
  if (args.find("with") != nullptr)
    return answer(call, std::unexpected(args.fault("with", "a program to open with cannot be named")));
  const Context* context = call.app.context();
  // Without a context there is no scope to consult, so the URL is refused just as one outside the
  // scope is.
  if (context == nullptr || !url_in_scope(*url, context->permissions.plugin_scope(kOpenerPlugin)))
    return answer(call, std::unexpected("The URL " + *url + " is not allowed by the opener's scope."));
  if (auto opened = call.app.opener().open_url(*url); !opened) return answer(call, std::unexpected(opened.error()));
  // The answer is JSON text, so a command with no result gives the word null.
  answer(call, std::string("null"));
}

void reveal_item_in_dir(InvokeCall call) {
  const PluginArgs args(call);
  auto path = args.text("path");
  if (!path) return answer(call, std::unexpected(path.error()));
  if (auto shown = call.app.opener().reveal_item_in_dir(*path); !shown)
    return answer(call, std::unexpected(shown.error()));
  answer(call, std::string("null"));
}

}  // namespace

PluginCommandTable opener_plugin_commands() {
  PluginCommandTable table;
  table.emplace(command_key(kOpenerPlugin, "open_url"), open_url);
  table.emplace(command_key(kOpenerPlugin, "reveal_item_in_dir"), reveal_item_in_dir);
  return table;
}

}  // namespace velloquin::framework::web
