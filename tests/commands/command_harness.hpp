#pragma once

// Test support: a built application with AppState and the command dispatcher, and calls made
// into it the way the bridge makes them, with their replies collected.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "commands/invoke_handler.hpp"
#include "error/app_error.hpp"
#include "error/app_error_json.hpp"
#include "framework/core/application.hpp"
#include "support/watchdog.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "state/app_state.hpp"

namespace velloquin::commands::testing {

using framework::InvokeCall;
using framework::InvokeReply;
using framework::testing::get_or_abort;
using framework::testing::kHangLimit;

inline InvokeReply ok(std::string json_text) {
  return framework::OkReply{std::move(json_text)};
}

inline InvokeReply error_text(std::string text) {
  return framework::ErrorReply{json::Value(std::move(text))};
}

inline InvokeReply error_object(const AppError& error) {
  return framework::ErrorReply{error::app_error_to_json_value(error)};
}

inline InvokeReply error_object(ErrorCode code, std::string_view message) {
  return error_object(error::new_app_error(code, message));
}

// A reply as the wire shows it: "ok <json>" or "err <json>", so that failures print readably.
inline std::string describe(const InvokeReply& reply) {
  if (const auto* answer = std::get_if<framework::OkReply>(&reply)) return "ok " + answer->json_text;
  return "err " + json::to_compact_json(std::get<framework::ErrorReply>(reply).value);
}

inline json::Value object(json::Object members) {
  return json::Value(std::move(members));
}

// A one-shot signal between a test and a body running on another thread.
class Gate {
 public:
  Gate() : future_(promise_.get_future().share()) {}
  void open() {
    if (!opened_.exchange(true)) promise_.set_value();
  }
  // False when it was not opened within the hang limit.
  bool wait() const { return future_.wait_for(kHangLimit) == std::future_status::ready; }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_;
  std::atomic<bool> opened_{false};
};

// A reply still to come.
class PendingReply {
 public:
  explicit PendingReply(std::future<InvokeReply> future) : future_(std::move(future)) {}
  InvokeReply get() { return get_or_abort("a command's reply", future_); }
  bool arrived() { return future_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }

 private:
  std::future<InvokeReply> future_;
};

class CommandHarness {
 public:
  CommandHarness() : state_(state::AppState::create()) {
    framework::Builder builder;
    framework::Executor::Options options;
    options.worker_threads = 2;
    builder.manage(state_).invoke_handler(commands::invoke_handler).runtime_options(std::move(options));
    auto built = builder.build();
    if (!built) ADD_FAILURE() << built.error();
    app_.emplace(std::move(*built));
  }

  state::AppState& state() { return *state_; }
  const std::shared_ptr<state::AppState>& shared_state() { return state_; }
  const framework::AppHandle& app() { return app_->handle(); }

  // Destroys the application; calls in flight are answered first. The handle stays usable.
  framework::AppHandle shut_down() {
    framework::AppHandle handle = app();
    app_.reset();
    return handle;
  }

  // Through the bridge and the real dispatcher.
  PendingReply dispatch(std::string command, framework::InvokePayload payload) {
    auto promise = std::make_shared<std::promise<InvokeReply>>();
    PendingReply pending(promise->get_future());
    app().dispatch(std::move(command), std::move(payload),
                   [promise](InvokeReply reply) { promise->set_value(std::move(reply)); });
    return pending;
  }

  // A wrapper started as the dispatcher starts it: as a task on the worker pool. `on_reply`
  // runs inside the reply channel, where the wrapper's continuation answers.
  PendingReply start(std::function<void(InvokeCall)> wrapper, std::string command,
                     framework::InvokePayload payload, std::function<void()> on_reply = {},
                     std::optional<framework::AppHandle> through = std::nullopt) {
    auto promise = std::make_shared<std::promise<InvokeReply>>();
    PendingReply pending(promise->get_future());
    framework::ReplyChannel reply(command, [promise, on_reply = std::move(on_reply)](InvokeReply r) {
      if (on_reply) on_reply();
      promise->set_value(std::move(r));
    });
    InvokeCall call{.command = std::move(command),
                     .payload = std::move(payload),
                     .reply = std::move(reply),
                     .app = through ? *through : app(),
                     .origin = {}};
    if (through) {
      // The runtime is gone: run the wrapper here.
      wrapper(std::move(call));
    } else {
      app().runtime().post(
          [wrapper = std::move(wrapper), call = std::move(call)]() mutable { wrapper(std::move(call)); });
    }
    return pending;
  }

 private:
  std::shared_ptr<state::AppState> state_;
  std::optional<framework::Application> app_;
};

}  // namespace velloquin::commands::testing
