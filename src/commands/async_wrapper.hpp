#pragma once

// The asynchronous command wrappers: one common flow and the three variants that add to it.
//
// A wrapper runs as a task on the runtime's worker pool. It reads its arguments, does its own
// short in-memory steps (the job registry, a generation counter, the bounds cache), moves the
// body onto the blocking pool and returns; the body's outcome comes back to a continuation on
// a worker thread, which answers the call exactly once. No worker ever waits for a body, and
// no lock is held across the wait.
//
// Each command's wrapper is one line over these templates: its traits (async_command_traits.hpp),
// its argument type, its body and its reply writer. Bodies return Result<T> (or Status) and are
// called on a blocking thread; a fault that escapes one is answered as the command's internal
// "<X> could not run." with the runtime's text as detail.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "analysis/bounds_errors.hpp"
#include "commands/async_command_traits.hpp"
#include "commands/call_support.hpp"
#include "error/app_error.hpp"
#include "framework/core/executor.hpp"
#include "framework/core/invoke_call.hpp"
#include "model/binding/bind_argument.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "state/app_state.hpp"
#include "state/cancel_flag.hpp"
#include "state/request_generation.hpp"

namespace velloquin::commands {

// The argument type of a command that reads none: whatever arrives is ignored.
struct NoArguments {};

// The detail of the internal error answered when the runtime refuses a body outright, as it
// does once it has shut down.
inline constexpr std::string_view kBodyRefusedText = "The runtime refused to start the blocking task.";

// internal, the command's message, the runtime's text as detail.
AppError join_failure_error(std::string_view message, framework::JoinFailure&& failure);

// A job identifier registered for one call, released exactly once: by release() as soon as
// the body's outcome arrives, or, if the body never gets to run (refused, or a fault before
// it was handed over), when the holder is destroyed. So no path leaves it registered.
class JobRelease {
 public:
  JobRelease() noexcept = default;
  JobRelease(std::shared_ptr<state::AppState> state, std::string job_id) noexcept
      : state_(std::move(state)), job_id_(std::move(job_id)) {}
  JobRelease(JobRelease&& other) noexcept = default;
  JobRelease& operator=(JobRelease&& other) noexcept;
  JobRelease(const JobRelease&) = delete;
  JobRelease& operator=(const JobRelease&) = delete;
  ~JobRelease() { release(); }

  void release() noexcept;

 private:
  std::shared_ptr<state::AppState> state_;
  std::string job_id_;
};

namespace detail {

template <const AsyncCommandSpec& Spec, class Input>
model::Bound<Input> read_input(const framework::InvokeCall& call) {
  if constexpr (std::is_same_v<Input, NoArguments>) {
    static_assert(Spec.argument_key.empty(), "a command with an argument key reads it");
    return NoArguments{};
  } else {
    static_assert(!Spec.argument_key.empty(), "a command that reads an argument names its key");
    return model::bind_argument<Input>(Spec.name, Spec.argument_key, argument_tree(call.payload));
  }
}

// The state and the argument of a command that reads both, in that order; the first that
// cannot be read is answered with its argument error, and nothing is returned.
template <const AsyncCommandSpec& Spec, class Input>
std::optional<std::pair<std::shared_ptr<state::AppState>, Input>> read_state_and_input(
    const framework::InvokeCall& call) {
  auto state = read_state(call);
  if (!state) {
    answer_argument_error(call.reply, std::move(state.error()));
    return std::nullopt;
  }
  auto input = read_input<Spec, Input>(call);
  if (!input) {
    answer_argument_error(call.reply, std::move(input.error()));
    return std::nullopt;
  }
  return std::pair{std::move(*state), std::move(*input)};
}

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<std::expected<T, AppError>> : std::true_type {};

// The last step of the plain flows: the result's compact JSON from the command's writer.
template <class Write>
struct WriteReply {
  Write write;
  template <class... Value>
  Result<std::string> operator()(Value&&... value) {
    return std::string(write(std::as_const(value)...));
  }
};

// The common tail. body() runs on the blocking pool; when its outcome arrives the job (if
// any) is released first, before the outcome is looked at, and then the call is answered:
// a join failure as internal with the message, the body's AppError unchanged, its value
// through finish(value), which gives the reply text or an error of its own.
template <class Body, class Finish>
void start_body(const framework::InvokeCall& call, std::string_view join_failure_message, Body body,
                Finish finish, JobRelease release = {}) {
  using Outcome = std::invoke_result_t<Body&>;
  static_assert(IsResult<Outcome>::value, "a command body returns Result<T> or Status");
  const bool accepted = call.app.runtime().spawn_blocking(
      std::move(body), [reply = call.reply, join_failure_message, finish = std::move(finish),
                        release = std::move(release)](framework::BlockingOutcome<Outcome> outcome) mutable {
        release.release();
        if (!outcome) {
          answer_error(reply, join_failure_error(join_failure_message, std::move(outcome.error())));
          return;
        }
        Outcome& result = *outcome;
        if (!result) {
          answer_error(reply, result.error());
          return;
        }
        Result<std::string> text = [&] {
          if constexpr (std::is_void_v<typename Outcome::value_type>) {
            return finish();
          } else {
            return finish(std::move(*result));
          }
        }();
        if (!text) {
          answer_error(reply, text.error());
          return;
        }
        reply.resolve(std::move(*text));
      });
  // Refused: both callables are gone already, the job released with them.
  if (!accepted) {
    answer_error(call.reply, join_failure_error(join_failure_message,
                                                framework::JoinFailure{std::string(kBodyRefusedText)}));
  }
}

}  // namespace detail

// The common flow: read the argument, run body(argument) (or body() for a command that reads
// none), answer write(result), or write() for a body that returns Status.
template <const AsyncCommandSpec& Spec, class Input, class Body, class Write>
void run_plain_command(framework::InvokeCall call, Body body, Write write) {
  static_assert(Spec.flow == WrapperFlow::plain);
  auto input = detail::read_input<Spec, Input>(call);
  if (!input) {
    answer_argument_error(call.reply, std::move(input.error()));
    return;
  }
  detail::start_body(
      call, Spec.join_failure_message,
      [input = std::move(*input), body = std::move(body)]() mutable {
        if constexpr (std::is_invocable_v<Body&>) {
          return body();
        } else {
          return body(std::move(input));
        }
      },
      detail::WriteReply<Write>{std::move(write)});
}

// The cancellable commands: after the argument is read, the identifier job_id_of(argument)
// (a member pointer will do) is registered just before the body is handed over, and
// released as soon as its outcome arrives, whatever it is. A taken identifier is answered
// with conflict and nothing runs. body(argument, CancelFlag, AppHandle).
template <const AsyncCommandSpec& Spec, class Input, class JobIdOf, class Body, class Write>
void run_registered_command(framework::InvokeCall call, JobIdOf job_id_of, Body body, Write write) {
  static_assert(Spec.flow == WrapperFlow::registered);
  auto read = detail::read_state_and_input<Spec, Input>(call);
  if (!read) return;
  auto& [state, argument] = *read;
  std::string job_id(std::invoke(job_id_of, std::as_const(argument)));
  auto flag = state->register_job(job_id);
  if (!flag) {
    answer_error(call.reply, flag.error());
    return;
  }
  JobRelease release(std::move(state), std::move(job_id));
  detail::start_body(
      call, Spec.join_failure_message,
      [input = std::move(argument), flag = std::move(*flag), app = call.app,
       body = std::move(body)]() mutable { return body(std::move(input), std::move(flag), std::move(app)); },
      detail::WriteReply<Write>{std::move(write)}, std::move(release));
}

// render_processed_preview: the preview generation is raised to the request's generationId
// before the body starts, so older previews still at work see that they are superseded; the
// body gets a handle to the counter and checks it itself. body(argument, counter).
template <const AsyncCommandSpec& Spec, class Input, class Body, class Write>
void run_preview_command(framework::InvokeCall call, Body body, Write write) {
  static_assert(Spec.flow == WrapperFlow::preview);
  auto read = detail::read_state_and_input<Spec, Input>(call);
  if (!read) return;
  auto& [state, argument] = *read;
  std::shared_ptr<state::RequestGeneration> counter = state->preview_generation();
  counter->raise(argument.generationId);
  detail::start_body(
      call, Spec.join_failure_message,
      [input = std::move(argument), counter = std::move(counter), body = std::move(body)]() mutable {
        return body(std::move(input), std::move(counter));
      },
      detail::WriteReply<Write>{std::move(write)});
}

// analyze_bounds: raise the bounds generation, build the cache key with cache_key(argument),
// and answer a cached analysis without running the body, but only to a request that is still
// current (its own generationId, cacheHit true). On a miss run body(argument, counter); a
// result is stored and answered only if the request is still current when it arrives, else
// the answer is stale_analysis and nothing is stored. A poisoned cache is answered as its
// error, at the lookup (no body) or at the store (the result discarded).
template <const AsyncCommandSpec& Spec, class Input, class CacheKey, class Body, class Write>
void run_bounds_command(framework::InvokeCall call, CacheKey cache_key, Body body, Write write) {
  static_assert(Spec.flow == WrapperFlow::bounds);
  static_assert(std::is_same_v<std::invoke_result_t<Body&, Input, std::shared_ptr<state::RequestGeneration>>,
                               Result<model::BoundsAnalysisResult>>,
                "the analysis body gives a BoundsAnalysisResult");
  auto read = detail::read_state_and_input<Spec, Input>(call);
  if (!read) return;
  auto& [state, argument] = *read;
  const std::uint64_t generation = argument.generationId;
  std::shared_ptr<state::RequestGeneration> counter = state->bounds_generation();
  counter->raise(generation);
  std::string key = cache_key(std::as_const(argument));

  auto cached = state->lookup_cached_bounds(key);
  if (!cached) {
    answer_error(call.reply, cached.error());
    return;
  }
  if (cached->has_value()) {
    if (!counter->is_current(generation)) {
      answer_error(call.reply, analysis::stale_analysis_error());
      return;
    }
    model::BoundsAnalysisResult& hit = **cached;
    hit.generationId = generation;
    hit.cacheHit = true;
    call.reply.resolve(std::string(write(std::as_const(hit))));
    return;
  }

  detail::start_body(
      call, Spec.join_failure_message,
      [input = std::move(argument), counter, body = std::move(body)]() mutable {
        return body(std::move(input), std::move(counter));
      },
      [state = std::move(state), counter, generation, key = std::move(key),
       write = std::move(write)](model::BoundsAnalysisResult&& result) mutable -> Result<std::string> {
        if (!counter->is_current(generation)) return fail(analysis::stale_analysis_error());
        if (auto stored = state->store_cached_bounds(std::move(key), result); !stored) {
          return fail(std::move(stored.error()));
        }
        return std::string(write(std::as_const(result)));
      });
}

}  // namespace velloquin::commands
