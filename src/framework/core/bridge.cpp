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

Bridge::Bridge(InvokeHandler handler, PayloadParser parser)
    : handler_(std::move(handler)), parser_(std::move(parser)) {}

void Bridge::dispatch(InvokeCall call) const {
  // Our own copy keeps the channel from answering "dropped" when a handler lets
  // go of a call it did not take.
  ReplyChannel reply = call.reply;
  std::string command = call.command;
  bool taken = false;
  if (handler_) {
    try {
      taken = handler_(std::move(call));
    } catch (...) {
      taken = true;
    }
  }
  if (!taken) reply.reject(json::Value(command_not_found_text(command)));
}

void Bridge::dispatch_message(std::string command, std::string_view args_json, ReplyChannel reply,
                              const AppHandle& app) const {
  if (!parser_) {
    reply.reject(json::Value(unreadable_args_text(command, "no argument reader is installed")));
    return;
  }
  std::expected<json::Value, std::string> args;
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
  dispatch(InvokeCall{std::move(command), InvokePayload(std::move(*args)), std::move(reply), app});
}

}  // namespace velloquin::framework
