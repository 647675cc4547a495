#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

#include "json/value.hpp"

namespace velloquin::framework {

// A successful answer: the reply's compact JSON text, as the record writers give it.
struct OkReply {
  std::string json_text;
  friend bool operator==(const OkReply&, const OkReply&) = default;
};

// A failed answer: the error object of an AppError, or a plain-text reason as a
// JSON string. The front end writes it as JSON.
struct ErrorReply {
  json::Value value;
  friend bool operator==(const ErrorReply&, const ErrorReply&) = default;
};

using InvokeReply = std::variant<OkReply, ErrorReply>;

// Where a front end receives the one answer of a call. It is called at most once,
// on whichever thread answers (usually a worker thread), so it must hand the reply
// over in a thread-safe way. What it throws is swallowed.
using ReplySink = std::move_only_function<void(InvokeReply)>;

// The text a call is answered with when every copy of its channel has gone
// without an answer: "Command <name> was dropped without a reply".
std::string dropped_reply_text(std::string_view command);

// The reply channel of one call. Copies are handles to the same channel: the
// first answer through any of them is delivered and every later one is refused
// (false). When the last copy goes without an answer, the channel answers the
// error string dropped_reply_text(command) itself, so that no call is left
// waiting, whatever path dropped it (a task refused at shutdown, a throwing task,
// a forgotten branch). A default-constructed channel belongs to no call and
// refuses every answer.
class ReplyChannel {
 public:
  ReplyChannel() = default;
  ReplyChannel(std::string command, ReplySink sink);

  // Const: a channel is a handle, and answering does not change which call it is.
  bool resolve(std::string ok_json_text) const;
  bool reject(json::Value error) const;
  bool answer(InvokeReply reply) const;

  // Whether some copy has answered (or the channel belongs to no call).
  bool answered() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace velloquin::framework
