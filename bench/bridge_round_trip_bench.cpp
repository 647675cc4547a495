// One call through the command bridge and back: the message text in, the reply out, timed per
// call, with the permission checker in place (the application's real context) and, as the peer,
// without it. Application calls take the inline path (cancel_job) and the asynchronous one
// (cleanup_workspace of a path outside the root, which runs its body on the blocking pool);
// framework calls are a permitted one (plugin:app|version) and a refused one.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "commands/invoke_handler.hpp"
#include "framework/core/application.hpp"
#include "framework/web/core_plugins.hpp"
#include "json/parse.hpp"
#include "lib/generated_context.hpp"
#include "state/app_state.hpp"

namespace {

using namespace velloquin;

framework::Application make_application(bool with_checker) {
  ::setenv("XDG_CACHE_HOME", "/tmp/velloquin-bench-cache", 1);
  framework::Builder builder;
  builder.manage(state::AppState::create());
  builder.invoke_handler(commands::invoke_handler);
  builder.payload_parser([](std::string_view text) -> std::expected<json::Value, std::string> {
    auto value = json::parse_value(text);
    if (!value) return std::unexpected(value.error().text());
    return std::move(*value);
  });
  builder.plugin_commands(framework::web::portable_plugin_commands({}));
  if (with_checker) builder.context(lib::generated_context({}));
  auto built = builder.build();
  if (!built) std::abort();
  return std::move(*built);
}

class Waiter {
 public:
  framework::ReplySink sink() {
    return [this](framework::InvokeReply) {
      std::lock_guard lock(mutex_);
      done_ = true;
      cv_.notify_one();
    };
  }
  void wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [&] { return done_; });
    done_ = false;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

void round_trip(benchmark::State& state, bool with_checker, const char* command, const char* args) {
  framework::Application app = make_application(with_checker);
  const framework::AppHandle& handle = app.handle();
  const framework::CallOrigin origin = framework::CallOrigin::local("main");
  Waiter waiter;
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    handle.dispatch_message(origin, command, args, waiter.sink());
    waiter.wait();
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["median_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
}

constexpr const char* kOutside = R"({"path":"/tmp/velloquin-bench-not-a-workspace"})";

}  // namespace

BENCHMARK_CAPTURE(round_trip, inline_app_call_checked, true, "cancel_job", R"({"jobId":"x"})")->UseRealTime();
BENCHMARK_CAPTURE(round_trip, inline_app_call_unchecked, false, "cancel_job", R"({"jobId":"x"})")->UseRealTime();
BENCHMARK_CAPTURE(round_trip, async_app_call_checked, true, "cleanup_workspace", kOutside)->UseRealTime();
BENCHMARK_CAPTURE(round_trip, async_app_call_unchecked, false, "cleanup_workspace", kOutside)->UseRealTime();
BENCHMARK_CAPTURE(round_trip, plugin_call_checked, true, "plugin:app|version", "{}")->UseRealTime();
BENCHMARK_CAPTURE(round_trip, refused_plugin_call_checked, true, "plugin:window|set_title", "{}")->UseRealTime();
