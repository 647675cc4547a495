/*
 * Decides whether a call may run, then finds who runs it. Both entry points ask refusal() first
 * and end in route(), which picks the plug-in table or the installed handler by the command's
 * prefix; a message has its argument text parsed in between.
 */
#include "framework/core/bridge.hpp"

#include <exception>
#include <expected>
#include <utility>

namespace velloquin::framework {

std::string command_not_found_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " not found";
  return text;
}

std::string unreadable_args_text(std::string_view command, std::string_view reason) {
  std::string text = "invalid args for command `";
  text += command;
  text += "`: ";
  text += reason;
  return text;
}

std::string command_unavailable_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " is not available on this platform";
  return text;
}

Bridge::Bridge(InvokeHandler handler, PayloadParser parser, PluginCommandTable plugins,
               std::shared_ptr<const PermissionAuthority> permissions)
    : handler_(std::move(handler)),
      parser_(std::move(parser)),
      plugins_(std::move(plugins)),
      permissions_(std::move(permissions)) {}

// An installed checker has the last word on every command. Without one, "plugin:window|show" is
// refused even to local content, while "greet" passes for local content and is refused to remote.
std::optional<std::string> Bridge::refusal(std::string_view command, const CallOrigin& origin) const {
  if (permissions_) return permissions_->refusal(command, origin);
  if (command.starts_with(kPluginCommandPrefix) || origin.context != ExecutionContext::local)
    return command_not_allowed_text(command);
  return std::nullopt;
}

void Bridge::dispatch(InvokeCall call) const {
  if (auto refused = refusal(call.command, call.origin)) {
    call.reply.reject(json::Value(std::move(*refused)));
    return;
  }
  route(std::move(call));
}

void Bridge::route(InvokeCall call) const {
  // Our own copy keeps the channel from answering "dropped" when a handler lets
  // go of a call it did not take.
  ReplyChannel reply = call.reply;
  // Copied because the call is moved into the handler, yet the not-found text still needs the name
  // afterwards.
  std::string command = call.command;
  if (command.starts_with(kPluginCommandPrefix)) {
    const auto plugin = plugins_.find(command);
    // An entry holding an empty function counts as no entry.
    if (plugin == plugins_.end() || !plugin->second) {
      reply.reject(json::Value(command_unavailable_text(command)));
      return;
    }
    // What a plug-in command throws stops here, and no answer is sent in its place.
    try {
      plugin->second(std::move(call));
    } catch (...) {
    }
    return;
  }
  bool taken = false;
  if (handler_) {
    try {
      taken = handler_(std::move(call));
    } catch (...) {
      // A handler that threw may already have passed the reply on, so the call counts as taken and
      // gets no "not found" answer.
      taken = true;
    }
  }
  if (!taken) reply.reject(json::Value(command_not_found_text(command)));
}

void Bridge::dispatch_message(std::string command, std::string_view args_json, ReplyChannel reply,
                              const AppHandle& app, CallOrigin origin) const {
  // Refusal comes before parsing, so a caller without permission never reaches the parser.
  if (auto refused = refusal(command, origin)) {
    reply.reject(json::Value(std::move(*refused)));
    return;
  }
  if (!parser_) {
    reply.reject(json::Value(unreadable_args_text(command, "no argument reader is installed")));
    return;
  }
  std::expected<json::Value, std::string> args;
  // A parser that throws ends up on the same path as one that returns an error: both give a
  // rejected reply.
  try {
    args = parser_(args_json);
  } catch (const std::exception& e) {
    args = std::unexpected(std::string(e.what()));
  } catch (...) {
    args = std::unexpected(std::string("the argument reader failed"));
  }
  if (!args) {
    reply.reject(json::Value(unreadable_args_text(command, args.error())));
    return;
  }
  // Goes to route() rather than dispatch(), since the permission check is already done.
  route(InvokeCall{std::move(command), InvokePayload(std::move(*args)), std::move(reply), app, std::move(origin)});
}

}  // namespace velloquin::framework
