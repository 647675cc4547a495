#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "framework/core/access/call_origin.hpp"
#include "framework/core/app_handle.hpp"
#include "framework/core/invoke_payload.hpp"
#include "framework/core/reply_channel.hpp"
#include "json/value.hpp"

namespace velloquin::framework {

// One call of the web interface: the command's name, its arguments, the channel
// that answers it, the application it was made to, and the page that made it.
struct InvokeCall {
  std::string command;
  InvokePayload payload;
  ReplyChannel reply;
  AppHandle app;
  CallOrigin origin;
};

// The one command handler. It takes the call by value and tells whether it took
// it: true means the call is answered, now or later, through call.reply; false
// means it is not a command of this application, and the bridge answers it with
// "Command <name> not found" (the bridge keeps the channel open until then).
using InvokeHandler = std::function<bool(InvokeCall call)>;

// A framework command ("plugin:<module>|<command>"), run once its call is permitted. It
// answers through call.reply, now or later, from any thread.
using PluginCommand = std::function<void(InvokeCall call)>;
using PluginCommandTable = std::map<std::string, PluginCommand, std::less<>>;

// Reads a message's argument text into the argument tree. The application
// installs the JSON reader here, with the nesting budget of files; the error is
// the reader's text.
using PayloadParser = std::function<std::expected<json::Value, std::string>(std::string_view args_json)>;

}  // namespace velloquin::framework
