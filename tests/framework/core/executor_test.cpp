/*
 * Tests an executor with two kinds of threads: workers run posted tasks and continuations, while a
 * growing pool runs blocking bodies. Work enters through `post` or `spawn_blocking`; a body's
 * result or failure travels to its continuation as a BlockingOutcome. Most tests hand the result
 * back through a promise or a latch, and waits that could hang go through the watchdog helpers.
 * The later tests cover thread start failures, retirement of idle threads, and shutdown, including
 * destruction by one of the executor's own tasks.
 */
#include "framework/core/executor.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <latch>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/watchdog.hpp"

namespace velloquin::framework {
namespace {

using testing::eventually;
using testing::finish_or_abort;
using testing::get_or_abort;

std::unique_ptr<Executor> start_executor(Executor::Options options = {}) {
  auto started = Executor::start(std::move(options));
  // The error is streamed only when the expectation fails, which matters because `error()` may not
  // be called on a successful result.
  EXPECT_TRUE(started.has_value()) << started.error();
  return std::move(*started);
}

Executor::Options with_workers(std::size_t workers) {
  Executor::Options options;
  options.worker_threads = workers;
  return options;
}

// The initial values are the opposite of what the test expects, and the two thread ids start out
// equal. A field that is never written therefore fails its check.
struct Placement {
  bool body_on_blocking = false;
  bool body_on_worker = true;
  bool continuation_on_worker = false;
  bool continuation_on_blocking = true;
  std::thread::id body_thread;
  std::thread::id continuation_thread;
  int value = 0;
};

TEST(Executor, BodyRunsOnBlockingPoolAndContinuationOnWorker) {
  auto executor = start_executor(with_workers(2));
  std::promise<Placement> done;
  auto placed = done.get_future();
  Executor& ex = *executor;
  ASSERT_TRUE(ex.post([&] {
    // Shared by body and continuation, which run on different threads at different times. No lock
    // is needed, since the continuation starts only after the body has ended.
    auto placement = std::make_shared<Placement>();
    ex.spawn_blocking(
        [&ex, placement] {
          placement->body_on_blocking = ex.on_blocking_thread();
          placement->body_on_worker = ex.on_worker_thread();
          placement->body_thread = std::this_thread::get_id();
          return 41;
        },
        [&ex, &done, placement](BlockingOutcome<int> outcome) {
          placement->continuation_on_worker = ex.on_worker_thread();
          placement->continuation_on_blocking = ex.on_blocking_thread();
          placement->continuation_thread = std::this_thread::get_id();
          // The body returns 41, so success gives 42; a failed outcome would give 0 + 1 = 1.
          placement->value = outcome.value_or(0) + 1;
          done.set_value(*placement);
        });
  }));
  Placement p = get_or_abort("continuation", placed);
  EXPECT_TRUE(p.body_on_blocking);
  EXPECT_FALSE(p.body_on_worker);
  EXPECT_TRUE(p.continuation_on_worker);
  EXPECT_FALSE(p.continuation_on_blocking);
  EXPECT_NE(p.body_thread, p.continuation_thread);
  EXPECT_EQ(p.value, 42);
  // The test's own thread belongs to the executor in no role.
  EXPECT_FALSE(ex.on_worker_thread());
  EXPECT_FALSE(ex.on_blocking_thread());
}

// More blocked bodies than workers: every body must be running at once (none can
// finish until all have started), and a worker task must still get through while
// they all wait. Pinning bodies to workers, or capping the pool at the worker
// count, hangs here.
TEST(Executor, BlockedBodiesNeitherHoldWorkersNorWaitForEachOther) {
  constexpr int kBodies = 24;
  auto executor = start_executor(with_workers(2));
  Executor& ex = *executor;

  // Each body counts this down and then blocks on `gate`, so the wait below ends only if all 24
  // are running together, though there are just two workers.
  std::latch all_started(kBodies);
  std::latch gate(1);
  std::mutex mutex;
  std::vector<int> results;
  std::atomic<int> off_worker_continuations{0};
  std::latch all_done(kBodies);

  for (int i = 0; i < kBodies; ++i) {
    ASSERT_TRUE(ex.post([&, i] {
      ex.spawn_blocking(
          [&, i] {
            all_started.count_down();
            gate.wait();
            return i;
          },
          [&](BlockingOutcome<int> outcome) {
            if (!ex.on_worker_thread()) ++off_worker_continuations;
            {
              std::lock_guard lock(mutex);
              results.push_back(outcome.value_or(-1));
            }
            // Counted down last, after the result is stored. The test reads `results` without the
            // lock once this latch opens.
            all_done.count_down();
          });
    }));
  }

  finish_or_abort("all bodies started", [&] { all_started.wait(); });
  // All bodies are still held at the gate, so each occupies a pool thread of its own at this
  // moment.
  EXPECT_GE(ex.blocking_thread_count(), static_cast<std::size_t>(kBodies));
  std::promise<bool> probe;
  auto probed = probe.get_future();
  ASSERT_TRUE(ex.post([&] { probe.set_value(ex.on_worker_thread()); }));
  EXPECT_TRUE(get_or_abort("worker task while bodies block", probed));
  // Opened only after the probe has come back, so the probe ran while every body was blocked.
  gate.count_down();
  finish_or_abort("all continuations", [&] { all_done.wait(); });

  std::set<int> distinct(results.begin(), results.end());
  EXPECT_EQ(results.size(), static_cast<std::size_t>(kBodies));
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kBodies));
  // A failed body would have stored -1, which would sort first. Together with 24 distinct values,
  // a smallest value of 0 rules that out.
  EXPECT_EQ(*distinct.begin(), 0);
  EXPECT_EQ(off_worker_continuations.load(), 0);
}

struct ThrowCase {
  const char* name;
  std::function<int()> body;
  const char* expected_text;
};

TEST(Executor, ThrowingBodyBecomesJoinFailureText) {
  // The text after the prefix is the exception's `what()`; for `std::bad_alloc` that wording comes
  // from the standard library in use. A thrown int has no text, so it gets a fixed sentence.
  const ThrowCase cases[] = {
      {"std exception", []() -> int { throw std::runtime_error("disk on fire"); },
       "The blocking task ended with an exception: disk on fire"},
      {"bad_alloc", []() -> int { throw std::bad_alloc(); },
       "The blocking task ended with an exception: std::bad_alloc"},
      {"not an exception", []() -> int { throw 42; },
       "The blocking task ended with an exception of unknown type."},
  };
  // One executor serves all cases, so a body that throws must also leave the pool usable for the
  // next one.
  auto executor = start_executor(with_workers(2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::promise<std::pair<std::string, bool>> done;
    auto failed = done.get_future();
    // Called from the test's thread, which is no worker, yet the continuation must still run on
    // one.
    ASSERT_TRUE(executor->spawn_blocking(c.body, [&](BlockingOutcome<int> outcome) {
      done.set_value(
          {outcome ? std::string("no failure") : outcome.error().text, executor->on_worker_thread()});
    }));
    auto [text, on_worker] = get_or_abort("failure", failed);
    EXPECT_EQ(text, c.expected_text);
    EXPECT_TRUE(on_worker);
  }
}

TEST(Executor, VoidBodyAndMoveOnlyValues) {
  auto executor = start_executor(with_workers(2));
  std::promise<int> done;
  auto got = done.get_future();
  executor->spawn_blocking(
      [] { return std::make_unique<int>(7); },
      [&](BlockingOutcome<std::unique_ptr<int>> outcome) {
        // Distinct failure values tell the steps apart: -1 if the pointer did not arrive, -2 if
        // the void body failed.
        int first = outcome && *outcome ? **outcome : -1;
        // `first` is captured by value because the outer continuation will have returned by the
        // time the inner one runs.
        executor->spawn_blocking(
            [] {}, [&, first](BlockingOutcome<void> v) { done.set_value(v.has_value() ? first : -2); });
      });
  EXPECT_EQ(get_or_abort("void body", got), 7);
}

TEST(Executor, BlockingThreadThatCannotStartFailsTheContinuation) {
  Executor::Options options = with_workers(2);
  // The launcher reports failure by returning a text and success by returning nullopt. Refusing
  // only the blocking role lets the executor start normally and fail later, when a body needs a
  // thread.
  options.launch_thread = [](ThreadRole role,
                             std::move_only_function<void()> run) -> std::optional<std::string> {
    if (role == ThreadRole::blocking) return "Resource temporarily unavailable";
    // Detached because destroying a joinable `std::thread` would terminate the process.
    std::thread(std::move(run)).detach();
    return std::nullopt;
  };
  auto executor = start_executor(std::move(options));
  std::atomic<bool> body_ran{false};
  std::promise<std::pair<std::string, bool>> done;
  auto failed = done.get_future();
  // The work is still accepted: the start failure is reported through the continuation, not
  // through the return value.
  ASSERT_TRUE(executor->spawn_blocking(
      [&] {
        body_ran = true;
        return 1;
      },
      [&](BlockingOutcome<int> outcome) {
        done.set_value(
            {outcome ? std::string("no failure") : outcome.error().text, executor->on_worker_thread()});
      }));
  auto [text, on_worker] = get_or_abort("start failure", failed);
  EXPECT_EQ(text, "The blocking pool could not start a thread: Resource temporarily unavailable");
  EXPECT_TRUE(on_worker);
  EXPECT_FALSE(body_ran);
  // A thread that never started must not stay in the count.
  EXPECT_EQ(executor->blocking_thread_count(), 0u);
}

TEST(Executor, StartFailsWhenNoWorkerCanStart) {
  Executor::Options options;
  options.worker_threads = 3;
  // Refuses every role, so `start` itself has to return the error, with the launcher's text after
  // its own prefix.
  options.launch_thread = [](ThreadRole, std::move_only_function<void()>) -> std::optional<std::string> {
    return "no threads today";
  };
  auto started = Executor::start(std::move(options));
  ASSERT_FALSE(started.has_value());
  EXPECT_EQ(started.error(), "The runtime could not start a worker thread: no threads today");
}

TEST(Executor, DefaultHasAtLeastTwoWorkers) {
  auto executor = start_executor();
  EXPECT_GE(executor->worker_count(), 2u);
}

TEST(Executor, ThrowingTaskLeavesTheWorkerRunning) {
  // With a single worker, the second task can run only if that same thread survived the first.
  auto executor = start_executor(with_workers(1));
  auto captured = std::make_shared<int>(0);
  std::weak_ptr<int> watch = captured;
  // The pointer is moved in, leaving the task as its only owner. `watch` expires only when the
  // executor destroys the task after the throw.
  ASSERT_TRUE(executor->post([held = std::move(captured)] { throw std::runtime_error("task failed"); }));
  std::promise<bool> done;
  auto ran = done.get_future();
  ASSERT_TRUE(executor->post([&] { done.set_value(watch.expired()); }));
  // The one worker survived, and what the throwing task held was released.
  EXPECT_TRUE(get_or_abort("task after a throwing task", ran));
}

TEST(Executor, IdleBlockingThreadsRetireAndThePoolGrowsAgain) {
  Executor::Options options = with_workers(2);
  options.blocking_idle_timeout = std::chrono::milliseconds(20);
  auto executor = start_executor(std::move(options));
  for (int round = 0; round < 2; ++round) {
    std::promise<int> done;
    auto got = done.get_future();
    executor->spawn_blocking([round] { return round; }, [&](BlockingOutcome<int> v) { done.set_value(*v); });
    EXPECT_EQ(get_or_abort("body", got), round);
    // Waiting for the pool to empty makes the second round start a new thread instead of reusing
    // the old one.
    EXPECT_TRUE(eventually([&] { return executor->blocking_thread_count() == 0; }));
  }
}

// Shutdown with work queued on both pools, and work that posts more work while
// the drain runs: the destructor returns, and everything accepted before the
// drain completed has run.
TEST(Executor, ShutdownDrainsPendingWorkWithoutHanging) {
  constexpr int kCalls = 200;
  auto executor = start_executor(with_workers(2));
  // Tasks use this raw pointer because `executor.reset()` clears the unique_ptr before the
  // destructor starts draining.
  Executor* ex = executor.get();
  std::atomic<int> continuations{0};
  std::atomic<int> follow_ups{0};
  for (int i = 0; i < kCalls; ++i) {
    ASSERT_TRUE(ex->post([ex, &continuations, &follow_ups] {
      ex->spawn_blocking(
          [] {
            // The short sleep keeps bodies queued, so destruction begins with work still pending
            // on both pools.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return 1;
          },
          [ex, &continuations, &follow_ups](BlockingOutcome<int> v) {
            continuations += *v;
            // Posted during the drain: accepted, since the drain has not completed.
            EXPECT_TRUE(ex->post([&follow_ups] { ++follow_ups; }));
          });
    }));
  }
  finish_or_abort("executor destruction", [&] { executor.reset(); });
  // Each body returns 1, so the sum equals the number of continuations that ran. A lost step
  // anywhere in the chain of task, body, continuation and follow-up leaves one of the two totals
  // below 200.
  EXPECT_EQ(continuations.load(), kCalls);
  EXPECT_EQ(follow_ups.load(), kCalls);
}

TEST(Executor, WorkOfferedAfterShutdownIsRefusedAndReleasedUnrun) {
  auto executor = start_executor(with_workers(2));
  finish_or_abort("shutdown", [&] { executor->shutdown(); });

  auto held = std::make_shared<int>(0);
  // Once the test gives up its own reference, the pointer can be kept alive only by a refused
  // closure that the executor still stores.
  std::weak_ptr<int> watch = held;
  bool ran = false;
  EXPECT_FALSE(executor->post([held, &ran] { ran = true; }));
  EXPECT_FALSE(executor->spawn_blocking([held, &ran] { ran = true; },
                                        [held, &ran](BlockingOutcome<void>) { ran = true; }));
  held.reset();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(ran);
  // A second shutdown is harmless.
  finish_or_abort("second shutdown", [&] { executor->shutdown(); });
}

// The last owner of the executor may be one of its own tasks; it cannot join its
// own thread, so it starts the drain and returns.
TEST(Executor, DestroyedFromItsOwnWorkerWithoutDeadlock) {
  // The unique_ptr sits inside a shared_ptr so that the task can hold it and reset it from within.
  auto owner = std::make_shared<std::unique_ptr<Executor>>(start_executor(with_workers(2)));
  Executor* ex = owner->get();
  std::promise<void> destroyed;
  auto done = destroyed.get_future();
  std::atomic<int> drained{0};
  for (int i = 0; i < 20; ++i) {
    ex->spawn_blocking([] { return 1; }, [&drained](BlockingOutcome<int> v) { drained += *v; });
  }
  ASSERT_TRUE(ex->post([owner, &destroyed]() mutable {
    owner->reset();
    destroyed.set_value();
  }));
  // Drops the test's share, leaving the task's copy of `owner` as the last one.
  owner.reset();
  get_or_abort("destruction on a worker", done);
  // Polled, because the reset on the worker returns before the drain is over; the twenty
  // continuations still have to run.
  EXPECT_TRUE(eventually([&] { return drained.load() == 20; }));
}

}  // namespace
}  // namespace velloquin::framework
