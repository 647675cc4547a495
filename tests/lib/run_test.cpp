/*
 * Runs the start-up function run() with a front end that records each call and gives scripted
 * answers, so the order of the steps, the exit status and the diagnostics text can be compared
 * exactly. A test places closures in RunOptions or in the front end, calls run(), and then
 * compares what was recorded. Most of this happens inside the test process with process set-up
 * switched off. The last test uses child processes, because there the way the process ends is
 * itself the result.
 */
#include "lib/run.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/watchdog.hpp"
#include "json/writer.hpp"
#include "platform/clock.hpp"
#include "support/scratch_env.hpp"
#include "platform/threads/thread_with_stack.hpp"
#include "state/app_state.hpp"
#include "workspace/create_workspace.hpp"

namespace velloquin::lib {
namespace {

using framework::AppHandle;
using framework::Context;
using framework::InvokeReply;
using velloquin::testing::ScopedEnv;
using velloquin::testing::ScratchEnvTest;

// Records what start-up asks of the front end, and answers as the test says.
class ScriptedFrontEnd final : public framework::FrontEnd {
 public:
  // Both hooks may stay empty: build then succeeds and run gives 0, so a case sets just the hook
  // it is about.
  std::function<std::expected<void, std::string>(const AppHandle&, const Context&)> on_build;
  std::function<int(const AppHandle&)> on_run;
  // The first test's configuration closure appends here too, from its own thread. There is no
  // lock, so that closure has to finish before build is called.
  std::vector<std::string> steps;

  std::expected<void, std::string> build(const AppHandle& app, const Context& context) override {
    // The step is noted before the hook runs, so a build that fails still shows up in the list.
    steps.push_back("build");
    return on_build ? on_build(app, context) : std::expected<void, std::string>();
  }
  int run(const AppHandle& app) override {
    steps.push_back("run");
    return on_run ? on_run(app) : 0;
  }
};

// Sends one command and blocks for its reply, flattened to "ok " plus the JSON text or "err " plus
// the error value as compact JSON. An error that is a string therefore keeps its quotes in the
// result.
std::string reply_of(const AppHandle& app, std::string command, std::string_view args_json) {
  std::promise<InvokeReply> promise;
  auto future = promise.get_future();
  // The callback refers to the promise in this frame, so the function must not return before the
  // reply has arrived. A second reply would make set_value throw.
  app.dispatch_message(std::move(command), args_json,
                       [&](InvokeReply r) { promise.set_value(std::move(r)); });
  InvokeReply reply = framework::testing::get_or_abort("reply", future);
  if (const auto* ok = std::get_if<framework::OkReply>(&reply)) return "ok " + ok->json_text;
  return "err " + json::to_compact_json(std::get<framework::ErrorReply>(reply).value);
}

// Keeps the address of the stream, which must therefore outlive the run() call that uses these
// options.
RunOptions options_writing_to(std::ostream& diagnostics) {
  RunOptions options;
  options.diagnostics = &diagnostics;
  options.set_up_process = false;
  return options;
}

class Run : public ScratchEnvTest {
 protected:
  std::ostringstream diagnostics_;
};

TEST_F(Run, StartsUpInItsFixedOrderAndRunsTheLoop) {
  // A workspace two days old, which the sweep removes before anything else happens.
  auto stale = workspace::create_workspace();
  ASSERT_TRUE(stale);
  // A workspace just created has a fresh time stamp, so its last write is moved back 172,800
  // seconds to make it old enough for the sweep.
  velloquin::testing::set_last_write(*stale,
                                     velloquin::testing::seconds_from(platform::system_now(), -2 * 86'400));

  ScriptedFrontEnd front_end;
  Context configured;
  configured.config.identifier = "test.identifier";
  configured.config.product_name = "Test";
  configured.package_info.version = config::SemanticVersion{9, 9, 9, "", ""};
  std::vector<std::string> seen;
  RunOptions options;
  options.diagnostics = &diagnostics_;
  options.set_up_process = false;
  // Taken here because inside the closure the same call would name whichever thread runs the
  // configuration.
  const std::thread::id main_thread = std::this_thread::get_id();
  // The closure stores its findings as words instead of asserting, so one comparison after run()
  // covers the sweep, the thread and the stack together.
  options.configuration = [&] {
    front_end.steps.push_back("configuration");
    seen.push_back(std::filesystem::exists(*stale) ? "workspace still there" : "swept");
    seen.push_back(std::this_thread::get_id() != main_thread ? "own thread" : "main thread");
    const auto stack = platform::current_thread_stack_size();
    // An unknown stack size counts as small. The test is "at least", so a size rounded upwards
    // still passes.
    seen.push_back(stack && *stack >= kConfigurationStackBytes ? "8 MiB stack" : "small stack");
    return configured;
  };
  front_end.on_build = [&](const AppHandle& app, const Context& context) -> std::expected<void, std::string> {
    EXPECT_EQ(context.config, configured.config);
    EXPECT_EQ(context.package_info, configured.package_info);
    // The bridge and the framework commands read the same context.
    EXPECT_NE(app.context(), nullptr);
    // EXPECT_NE lets the test go on after a failure, so a null context has to be kept from the
    // dereference.
    if (app.context() != nullptr) {
      EXPECT_EQ(app.context()->config, configured.config);
    }
    EXPECT_NE(app.state<state::AppState>(), nullptr);
    // Comparing whole vectors pins the order of the extensions and the argument of the opener, not
    // just their presence.
    EXPECT_EQ(app.extensions(), (std::vector<framework::Extension>{framework::file_dialog_extension(),
                                                                   framework::shell_opener_extension(true)}));
    return {};
  };
  front_end.on_run = [&](const AppHandle& app) {
    // The dispatcher and the message reader are installed.
    EXPECT_EQ(reply_of(app, "cancel_job", R"({"jobId":"x"})"), "ok false");
    EXPECT_EQ(reply_of(app, "cancel_jobs", "{}"), "err \"Command cancel_jobs not found\"");
    // Of the 200 opening brackets, reading stops at the 128th, which is the column the message
    // names.
    EXPECT_EQ(reply_of(app, "cancel_job", std::string(200, '[') + std::string(200, ']')),
              "err \"invalid args for command `cancel_job`: recursion limit exceeded at line 1 column 128\"");
    // The object fills columns 1 to 13 and a blank is column 14, so the stray x is at column 15. A
    // valid beginning is not enough for the arguments to be accepted.
    EXPECT_EQ(reply_of(app, "cancel_job", R"({"jobId":"x"} x)"),
              "err \"invalid args for command `cancel_job`: trailing characters at line 1 column 15\"");
    return 7;
  };

  EXPECT_EQ(run(front_end, std::move(options)), 7);
  EXPECT_EQ(front_end.steps, (std::vector<std::string>{"configuration", "build", "run"}));
  EXPECT_EQ(seen, (std::vector<std::string>{"swept", "own thread", "8 MiB stack"}));
  EXPECT_EQ(diagnostics_.str(), "");
}

TEST_F(Run, SweepFailureWritesOneWarningLineAndStartUpGoesOn) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& scratch)> setup;
    std::string line;
  };
  // The first case names a path that exists but is a regular file, so the sweep fails in the file
  // system. The second leaves neither variable with a usable absolute path, so it fails earlier,
  // while the folder is being worked out.
  const Case cases[] = {
      {"cache folder is a file",
       [](const std::filesystem::path& scratch) {
         velloquin::testing::write_text(scratch / "file", "");
         ::setenv("XDG_CACHE_HOME", (scratch / "file").c_str(), 1);
       },
       "Velloquin startup cleanup warning: A filesystem operation failed.\n"},
      {"no cache folder at all",
       [](const std::filesystem::path&) {
         ::setenv("XDG_CACHE_HOME", "", 1);
         ::setenv("HOME", "relative", 1);
       },
       "Velloquin startup cleanup warning: The Windows cache directory could not be resolved.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* old_home = std::getenv("HOME");
    // The old value is copied into a string before the case calls setenv, which may invalidate the
    // pointer from getenv. An unset HOME becomes nullopt, since a string must not be built from
    // null.
    ScopedEnv home("HOME", old_home ? std::optional<std::string>(old_home) : std::nullopt);
    c.setup(scratch_.path());
    std::ostringstream diagnostics;
    ScriptedFrontEnd front_end;
    EXPECT_EQ(run(front_end, options_writing_to(diagnostics)), 0);
    EXPECT_EQ(diagnostics.str(), c.line);
    EXPECT_EQ(front_end.steps, (std::vector<std::string>{"build", "run"}));
  }
}

TEST_F(Run, FatalStartUpFailuresEndWithStatus101AndTheirReport) {
  struct Case {
    const char* name;
    std::function<void(RunOptions&, ScriptedFrontEnd&)> setup;
    std::string report;
    // How far start-up got: an empty list means that the front end was not called at all.
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"no configuration thread",
       [](RunOptions& o, ScriptedFrontEnd&) {
         // Returning a text reports that the launch failed. The closure it was given is dropped
         // without being run, so no configuration is made.
         o.launch_configuration_thread = [](std::size_t stack, std::move_only_function<void()>) {
           // 8 × 1,024 × 1,024 bytes, the 8MiB that the report names.
           EXPECT_EQ(stack, 8'388'608u);
           return std::optional<std::string>("Resource temporarily unavailable (os error 11)");
         };
       },
       "unable to create thread with 8MiB stack: Resource temporarily unavailable (os error 11)\n",
       {}},
      {"configuration fails",
       [](RunOptions& o, ScriptedFrontEnd&) {
         // The exception has to end as the notice and the fatal status, not escape and bring down
         // the test process.
         o.configuration = []() -> Context { throw std::runtime_error("broken"); };
       },
       std::string(kConfigurationFailedNotice) + "\n",
       {}},
      {"runtime cannot start",
       [](RunOptions& o, ScriptedFrontEnd&) {
         framework::Executor::Options runtime;
         runtime.launch_thread = [](framework::ThreadRole, std::move_only_function<void()>) {
           return std::optional<std::string>("no threads");
         };
         o.runtime = std::move(runtime);
       },
       "Velloquin failed to start: The runtime could not start a worker thread: no threads\n",
       {}},
      {"front end cannot be built",
       [](RunOptions&, ScriptedFrontEnd& f) {
         f.on_build = [](const AppHandle&, const Context&) -> std::expected<void, std::string> {
           return std::unexpected("no display");
         };
       },
       "Velloquin failed to start: no display\n",
       {"build"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream diagnostics;
    ScriptedFrontEnd front_end;
    RunOptions options;
    options.diagnostics = &diagnostics;
    options.set_up_process = false;
    // The case is applied after the defaults, so it can replace any of them.
    c.setup(options, front_end);
    EXPECT_EQ(run(front_end, std::move(options)), kFatalExitStatus);
    EXPECT_EQ(diagnostics.str(), c.report);
    EXPECT_EQ(front_end.steps, c.steps);
  }
}

TEST_F(Run, TheProcessEndsWithItsLoopRatherThanWaitForWorkStillRunning) {
  // A run of the real program (which sets up its process), in a child of its own: ending
  // inside run() gives the loop's status 7; returning from run() gives 8. The held body's
  // way out, long after the loop has ended, is status 3.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    bool work_running;
    int status;
  };
  const Case cases[] = {{"a body still running", true, 7}, {"nothing running", false, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run_in_child = [&c] {
      std::ostringstream diagnostics;
      ScriptedFrontEnd front_end;
      front_end.on_run = [&c](const AppHandle& app) {
        if (c.work_running) {
          std::promise<void> started;
          auto body_started = started.get_future();
          app.runtime().spawn_blocking(
              [&started] {
                started.set_value();
                std::mutex mutex;
                std::condition_variable never;
                std::unique_lock lock(mutex);
                // The predicate stays false, so stray wake-ups do not end the wait. After 120
                // seconds the body ends the process itself, which turns a run() that waits for it
                // into a wrong status instead of a hang.
                never.wait_for(lock, std::chrono::seconds(120), [] { return false; });
                std::_Exit(3);
                // Not reached, but it gives the lambda the int result that BlockingOutcome<int>
                // stands for.
                return 0;
              },
              [](framework::BlockingOutcome<int>) {});
          // The loop may end only once the body has begun, or the case could pass with no work
          // running.
          body_started.wait();
        }
        return 7;
      };
      RunOptions options = options_writing_to(diagnostics);
      options.set_up_process = true;
      options.end_with_loop = true;
      // Reached only if run() returns: 8 means that it returned the loop's 7, and 1 that it
      // returned something else.
      std::_Exit(run(front_end, std::move(options)) == 7 ? 8 : 1);
    };
    EXPECT_EXIT(run_in_child(), ::testing::ExitedWithCode(c.status), "");
  }
}

}  // namespace
}  // namespace velloquin::lib
