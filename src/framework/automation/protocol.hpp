#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/reply_channel.hpp"

namespace velloquin::framework::automation {

// One call of the automation protocol, as read from its input line:
//   {"id": N, "cmd": "<name>", "args": <JSON value>}   or
//   {"id": N, "cmd": "<name>", "bytes": "<base64>"}
// Other members are ignored; a line without "args" or "bytes" carries an empty object.
struct CallLine {
  // The id's JSON number exactly as it was written, to be echoed in the reply.
  std::string id;
  std::string command;
  // The argument text as it stands in the line, unread: the bridge reads it with the
  // command messages' own reader and nesting budget, as in the window.
  std::optional<std::string_view> args_json;
  std::optional<std::string> bytes_base64;
};

// Why a line could not be taken, and its id when that much could be read.
struct LineFault {
  std::optional<std::string> id;
  std::string reason;
};

// Reads one input line with the JSON reader. `args_json` points into `line`.
std::expected<CallLine, LineFault> read_call_line(std::string_view line);

// {"id":N,"ok":<reply JSON>} or {"id":N,"err":<error JSON>}
std::string reply_line(std::string_view id, const InvokeReply& reply);
std::string error_line(std::string_view id, std::string_view reason);
// {"event":"<name>","payload":<JSON>}
std::string event_line(std::string_view event, std::string_view payload_json);

}  // namespace velloquin::framework::automation
