#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/access/permission_authority.hpp"
#include "framework/core/invoke_call.hpp"

namespace velloquin::framework {

// "Command <name> not found": the answer to a call that no handler took.
std::string command_not_found_text(std::string_view command);

// "invalid args for command `<name>`: <reason>": the answer to a message whose
// argument text could not be read.
std::string unreadable_args_text(std::string_view command, std::string_view reason);

// "Command <key> is not available on this platform": the answer to a permitted framework
// command that this front end cannot serve (menus, a tray icon, or a window where there is
// none).
std::string command_unavailable_text(std::string_view command);

// Checks every call against the permission checker, then hands a framework command
// ("plugin:...") to its entry in the plug-in table and every other call to the one
// installed handler. Holds no state of its own beyond what it is built with, all fixed
// when the application is built.
class Bridge {
 public:
  // Without a checker no framework command is permitted, and the application's commands
  // only to local content.
  Bridge(InvokeHandler handler, PayloadParser parser, PluginCommandTable plugins = {},
         std::shared_ptr<const PermissionAuthority> permissions = nullptr);

  // A refused call is answered with the checker's text and reaches nothing. A handler
  // (or plug-in command) that throws has taken the call; the call's channel then answers
  // for itself once its last copy is gone.
  void dispatch(InvokeCall call) const;

  // Checks the call first, then reads the argument text; without a parser, or when it
  // cannot read the text, the call is answered with unreadable_args_text and nothing runs.
  void dispatch_message(std::string command, std::string_view args_json, ReplyChannel reply, const AppHandle& app,
                        CallOrigin origin) const;

 private:
  std::optional<std::string> refusal(std::string_view command, const CallOrigin& origin) const;
  void route(InvokeCall call) const;

  InvokeHandler handler_;
  PayloadParser parser_;
  PluginCommandTable plugins_;
  std::shared_ptr<const PermissionAuthority> permissions_;
};

}  // namespace velloquin::framework
