#include "framework/core/reply_channel.hpp"

#include <atomic>
#include <utility>

namespace velloquin::framework {

std::string dropped_reply_text(std::string_view command) {
  std::string text = "Command ";
  text += command;
  text += " was dropped without a reply";
  return text;
}

struct ReplyChannel::State {
  std::string command;
  ReplySink sink;
  std::atomic<bool> answered{false};

  State(std::string name, ReplySink s) : command(std::move(name)), sink(std::move(s)) {}

  bool deliver(InvokeReply&& reply) {
    if (answered.exchange(true, std::memory_order_acq_rel)) return false;
    // Only the winner of the exchange touches the sink, so no lock is needed.
    ReplySink target = std::move(sink);
    if (target) {
      try {
        target(std::move(reply));
      } catch (...) {
        // The answer is spent either way; a front end that cannot deliver it has
        // nobody else to tell.
      }
    }
    return true;
  }

  ~State() {
    if (answered.load(std::memory_order_acquire)) return;
    try {
      deliver(ErrorReply{json::Value(dropped_reply_text(command))});
    } catch (...) {
    }
  }
};

ReplyChannel::ReplyChannel(std::string command, ReplySink sink)
    : state_(std::make_shared<State>(std::move(command), std::move(sink))) {}

bool ReplyChannel::answer(InvokeReply reply) const {
  if (!state_) return false;
  return state_->deliver(std::move(reply));
}

bool ReplyChannel::resolve(std::string ok_json_text) const {
  return answer(OkReply{std::move(ok_json_text)});
}

bool ReplyChannel::reject(json::Value error) const {
  if (!state_) return false;
  InvokeReply reply(std::in_place_type<ErrorReply>);
  std::get<ErrorReply>(reply).value = std::move(error);
  return state_->deliver(std::move(reply));
}

bool ReplyChannel::answered() const {
  return !state_ || state_->answered.load(std::memory_order_acquire);
}

}  // namespace velloquin::framework
