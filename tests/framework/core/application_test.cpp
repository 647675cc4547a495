/*
 * Builds applications through Builder, runs one under a scripted event loop, and destroys others
 * to see what becomes of their calls. A dispatched command goes to the invoke handler, which
 * claims it by returning true and answers later from the runtime through the call's reply object.
 * Mistakes in the setup come back as the error of build(). Replies and events arrive on runtime
 * threads, so the tests collect them under a mutex or through promises, and waits are bounded by
 * the watchdog helpers so that a hang ends the run.
 */
#include "framework/core/application.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "support/watchdog.hpp"

namespace velloquin::framework {
namespace {

using testing::finish_or_abort;

struct SharedCounter {
  std::atomic<int> value{0};
};
// No test registers this type, so looking it up shows that a missing state gives null.
struct NeverManaged {};

TEST(Application, BuilderRecordsExtensionsAndManagedState) {
  auto counter = std::make_shared<SharedCounter>();
  Builder builder;
  builder.extension(file_dialog_extension()).extension(shell_opener_extension()).manage(counter);
  auto app = builder.build();
  ASSERT_TRUE(app.has_value()) << app.error();
  const AppHandle& handle = app->handle();

  ASSERT_EQ(handle.extensions().size(), 2u);
  EXPECT_EQ(handle.extensions()[0].name, "dialog");
  EXPECT_EQ(handle.extensions()[1].name, "opener");
  EXPECT_EQ(handle.extensions()[1].settings.at("open_new_window_links"), "true");

  EXPECT_EQ(handle.state<SharedCounter>(), counter);
  EXPECT_EQ(handle.state<NeverManaged>(), nullptr);
}

TEST(Application, BadStateRegistrationFailsTheBuild) {
  struct Case {
    const char* name;
    std::function<void(Builder&)> setup;
    const char* expected;
  };
  const Case cases[] = {
      {"null", [](Builder& b) { b.manage(std::shared_ptr<SharedCounter>()); }, "a null state was registered"},
      {"twice",
       [](Builder& b) {
         // The two objects are distinct; the clash is in their type, which is the key that state
         // is found by.
         b.manage(std::make_shared<SharedCounter>()).manage(std::make_shared<SharedCounter>());
       },
       "a state of one type was registered twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder builder;
    c.setup(builder);
    // manage() returns the builder for chaining, so a bad registration can only be reported here.
    auto app = builder.build();
    ASSERT_FALSE(app.has_value());
    EXPECT_EQ(app.error(), c.expected);
  }
}

TEST(Application, RuntimeThatCannotStartFailsTheBuild) {
  Executor::Options options;
  // Starts no thread and gives a reason instead, which build() puts at the end of its own message.
  options.launch_thread = [](ThreadRole, std::move_only_function<void()>) -> std::optional<std::string> {
    return "out of threads";
  };
  Builder builder;
  builder.runtime_options(std::move(options));
  auto app = builder.build();
  ASSERT_FALSE(app.has_value());
  EXPECT_EQ(app.error(), "The runtime could not start a worker thread: out of threads");
}

// A front end in miniature: it sends a few calls, collects the events a command
// sends, waits for its replies, and exits with a status of its own.
class ScriptedLoop : public EventLoop {
 public:
  int run(const AppHandle& app) override {
    // Listening begins before the first dispatch, or the event sent by "bump" could be missed. The
    // listener is called on the runtime thread that emits, hence the lock.
    app.listen([this](std::string_view event, std::string_view payload) -> EmitResult {
      std::lock_guard lock(mutex);
      events.emplace_back(std::string(event) + " " + std::string(payload));
      return {};
    });
    // The callbacks hold these promises by reference, so run must not return until both replies
    // are in.
    std::promise<InvokeReply> first, second;
    auto a = first.get_future(), b = second.get_future();
    app.dispatch("bump", json::Value(), [&](InvokeReply r) { first.set_value(r); });
    app.dispatch("nope", json::Value(), [&](InvokeReply r) { second.set_value(r); });
    replies.push_back(testing::get_or_abort("bump", a));
    replies.push_back(testing::get_or_abort("nope", b));
    // Any status other than zero would do; it shows that the loop's result is passed on unchanged.
    return 3;
  }

  std::mutex mutex;
  std::vector<std::string> events;
  std::vector<InvokeReply> replies;
};

TEST(Application, RunHandsTheHandleToTheLoopAndGivesItsStatus) {
  auto counter = std::make_shared<SharedCounter>();
  Builder builder;
  builder.manage(counter).invoke_handler([](InvokeCall call) {
    // Returning false leaves the call unclaimed, and the dispatcher then answers "Command nope not
    // found" itself.
    if (call.command != "bump") return false;
    // The task takes a copy of the call, because the handler returns before the task runs.
    call.app.runtime().post([call] {
      const int now = ++call.app.state<SharedCounter>()->value;
      // The event has to go out before the reply: the loop ends once the replies are in, and the
      // test then reads the events without the lock.
      call.app.emit("velloquin://progress", std::to_string(now));
      call.reply.resolve(std::to_string(now));
    });
    return true;
  });
  auto app = builder.build();
  ASSERT_TRUE(app.has_value());
  ScriptedLoop loop;
  EXPECT_EQ(app->run(loop), 3);
  ASSERT_EQ(loop.replies.size(), 2u);
  EXPECT_EQ(loop.replies[0], InvokeReply(OkReply{"1"}));
  EXPECT_EQ(loop.replies[1], InvokeReply(ErrorReply{json::Value("Command nope not found")}));
  EXPECT_EQ(loop.events, (std::vector<std::string>{"velloquin://progress 1"}));
}

// Destroying the application with calls in flight answers every one of them
// before the destructor returns; a call made through a handle that outlived it
// is answered as dropped, because the runtime refuses the wrapper's task.
TEST(Application, DestructionAnswersCallsInFlightAndLaterCallsAreDropped) {
  constexpr int kCalls = 40;
  std::mutex mutex;
  std::vector<InvokeReply> replies;
  // Makes a fresh callback for each call, all of them appending to the one vector.
  auto sink = [&] {
    return [&](InvokeReply r) {
      std::lock_guard lock(mutex);
      replies.push_back(std::move(r));
    };
  };
  Builder builder;
  Executor::Options two_workers;
  two_workers.worker_threads = 2;
  builder.runtime_options(std::move(two_workers)).invoke_handler([](InvokeCall call) {
    Executor& runtime = call.app.runtime();
    // Each call passes through two stages, a worker task that then starts a blocking job, so
    // destruction has to wait for work that was not yet queued when it began.
    runtime.post([call, &runtime] {
      runtime.spawn_blocking(
          [] {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            return 1;
          },
          [reply = call.reply](BlockingOutcome<int>) mutable { reply.resolve("null"); });
    });
    return true;
  });
  auto app = std::make_unique<Application>(std::move(*builder.build()));
  // This copy is what lets the test dispatch after the application is gone.
  AppHandle survivor = app->handle();
  for (int i = 0; i < kCalls; ++i) survivor.dispatch("export_frames", json::Value(), sink());

  // Nothing waits for the 40 calls first, so the destructor meets them at whatever stage they have
  // reached.
  finish_or_abort("application destruction", [&] { app.reset(); });
  {
    std::lock_guard lock(mutex);
    ASSERT_EQ(replies.size(), static_cast<std::size_t>(kCalls));
    for (const auto& r : replies) EXPECT_EQ(r, InvokeReply(OkReply{"null"}));
  }

  // The answer is checked without any wait, so it must have been given by the time dispatch
  // returns.
  survivor.dispatch("export_frames", json::Value(), sink());
  std::lock_guard lock(mutex);
  ASSERT_EQ(replies.size(), static_cast<std::size_t>(kCalls + 1));
  EXPECT_EQ(replies.back(),
            InvokeReply(ErrorReply{json::Value("Command export_frames was dropped without a reply")}));
}

TEST(Application, MovedApplicationStillDrainsOnce) {
  auto built = Builder().build();
  ASSERT_TRUE(built.has_value());
  // Three Application objects end with this scope, two of them moved from, and only the last owner
  // may shut the runtime down. The task posted below shows that the runtime survived both moves.
  Application first = std::move(*built);
  Application second = std::move(first);
  std::promise<void> ran;
  auto done = ran.get_future();
  EXPECT_TRUE(second.handle().runtime().post([&] { ran.set_value(); }));
  testing::get_or_abort("task", done);
}

}  // namespace
}  // namespace velloquin::framework
