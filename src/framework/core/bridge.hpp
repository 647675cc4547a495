#pragma once

#include <string>
#include <string_view>

#include "framework/core/invoke_call.hpp"

namespace velloquin::framework {

// "Command <name> not found": the answer to a call that no handler took.
std::string command_not_found_text(std::string_view command);

// "invalid args for command `<name>`: <reason>": the answer to a message whose
// argument text could not be read.
std::string unreadable_args_text(std::string_view command, std::string_view reason);

// Hands every call to the one installed handler. Holds no state of its own
// beyond the handler and the parser, both fixed when the application is built.
class Bridge {
 public:
  Bridge(InvokeHandler handler, PayloadParser parser);

  // A handler that throws has taken the call; the call's channel then answers
  // for itself once its last copy is gone.
  void dispatch(InvokeCall call) const;

  // Reads the argument text first; without a parser, or when it cannot read the
  // text, the call is answered with unreadable_args_text and no handler runs.
  void dispatch_message(std::string command, std::string_view args_json, ReplyChannel reply,
                        const AppHandle& app) const;

 private:
  InvokeHandler handler_;
  PayloadParser parser_;
};

}  // namespace velloquin::framework
