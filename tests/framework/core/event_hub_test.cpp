/*
 * Checks how one EventHub fans an emitted event out to its listeners, and what registration and
 * removal guarantee while events are in flight. Recorder is the usual listener: it files each
 * payload under its event name, so a test can check counts and order afterwards. The tests cover
 * concurrent emitters, listeners that fail, and `unlisten` called from outside and from inside a
 * running callback. Recorders are read without their lock, which is sound because emitting threads
 * have been joined or the emit ran on the test's own thread.
 */
#include "framework/core/event_hub.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/watchdog.hpp"

namespace velloquin::framework {
namespace {

using testing::finish_or_abort;

// Records what one listener receives: per emitting thread, the sequence numbers in
// arrival order.
struct Recorder {
  std::mutex mutex;
  std::map<std::string, std::vector<int>> by_thread;
  std::size_t total = 0;

  // Payloads must be decimal numbers, since `std::stoi` throws on other text and the hub would
  // report that as a failed listener.
  EventListener listener() {
    return [this](std::string_view event, std::string_view payload) -> EmitResult {
      std::lock_guard lock(mutex);
      by_thread[std::string(event)].push_back(std::stoi(std::string(payload)));
      ++total;
      return {};
    };
  }
};

TEST(EventHub, EventsFromManyThreadsReachEveryListenerInEachThreadsOrder) {
  constexpr int kThreads = 8;
  constexpr int kEvents = 200;
  EventHub hub;
  Recorder recorders[3];
  // Registration is finished before any thread starts, so each recorder is owed every event.
  for (auto& r : recorders) hub.listen(r.listener());

  std::latch go(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread emits under its own event name, which is what lets Recorder separate the
      // threads.
      const std::string name = "velloquin://progress/" + std::to_string(t);
      // Holds all eight threads until the last has started, so that their emits really overlap.
      go.arrive_and_wait();
      for (int i = 0; i < kEvents; ++i) {
        if (!hub.emit(name, std::to_string(i))) ++failures;
      }
    });
  }
  for (auto& th : threads) th.join();

  EXPECT_EQ(failures.load(), 0);
  std::vector<int> in_order(kEvents);
  for (int i = 0; i < kEvents; ++i) in_order[i] = i;
  for (auto& r : recorders) {
    // 8 threads times 200 events gives 1600 deliveries for each recorder. Order is promised per
    // emitting thread only, so the sequences are compared name by name.
    EXPECT_EQ(r.total, static_cast<std::size_t>(kThreads * kEvents));
    ASSERT_EQ(r.by_thread.size(), static_cast<std::size_t>(kThreads));
    for (const auto& [name, seen] : r.by_thread) EXPECT_EQ(seen, in_order) << name;
  }
}

TEST(EventHub, FailedSendIsReturnedAndDoesNotStopTheOthers) {
  struct Case {
    const char* name;
    EventListener failing;
    const char* expected;
  };
  // A listener's returned error is passed on unchanged, while an exception is caught and its text
  // gets a prefix.
  const Case cases[] = {
      {"reported",
       [](std::string_view, std::string_view) -> EmitResult { return std::unexpected("page gone"); },
       "page gone"},
      {"thrown",
       [](std::string_view, std::string_view) -> EmitResult {
         throw std::runtime_error("webview destroyed");
       },
       "The event listener failed: webview destroyed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EventHub hub;
    // One recorder is registered on each side of the failing listener, so stopping at the failure
    // would leave `after` at zero.
    Recorder before, after;
    hub.listen(before.listener());
    hub.listen(c.failing);
    hub.listen(after.listener());
    EmitResult sent = hub.emit("velloquin://batch-progress", "1");
    ASSERT_FALSE(sent.has_value());
    EXPECT_EQ(sent.error(), c.expected);
    EXPECT_EQ(before.total, 1u);
    EXPECT_EQ(after.total, 1u);
  }
}

TEST(EventHub, NoListenersIsNotAFailure) {
  EventHub hub;
  EXPECT_TRUE(hub.emit("velloquin://progress", "{}").has_value());
}

TEST(EventHub, UnlistenStopsDeliveryAndReportsUnknownIds) {
  EventHub hub;
  Recorder kept, dropped;
  hub.listen(kept.listener());
  ListenerId id = hub.listen(dropped.listener());
  hub.emit("e", "1");
  EXPECT_TRUE(hub.unlisten(id));
  // The id was valid a moment ago; removing it twice reports false just as the unknown 9999 does.
  EXPECT_FALSE(hub.unlisten(id));
  EXPECT_FALSE(hub.unlisten(9999));
  hub.emit("e", "2");
  EXPECT_EQ(kept.total, 2u);
  EXPECT_EQ(dropped.total, 1u);
  EXPECT_EQ(hub.listener_count(), 1u);
}

// A front end frees what its listener points at once unlisten returns, so a call
// already running must have ended by then.
TEST(EventHub, UnlistenWaitsForACallStillRunning) {
  EventHub hub;
  // `entered` tells the test that the callback is running, and `release` keeps it there until the
  // test lets it go.
  std::latch entered(1);
  std::latch release(1);
  std::atomic<bool> finished{false};
  ListenerId id = hub.listen([&](std::string_view, std::string_view) -> EmitResult {
    entered.count_down();
    release.wait();
    finished = true;
    return {};
  });
  std::thread emitter([&] { hub.emit("e", "1"); });
  bool finished_when_unlisten_returned = false;
  finish_or_abort("unlisten", [&] {
    entered.wait();
    // Another thread has to open the latch, because this one is expected to block in `unlisten`.
    // The 30 ms give an `unlisten` that does not wait the time to return too early.
    std::thread releaser([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      release.count_down();
    });
    hub.unlisten(id);
    // Sampled immediately after `unlisten` returns. Read after the joins it would be true in any
    // case and prove nothing.
    finished_when_unlisten_returned = finished.load();
    releaser.join();
  });
  emitter.join();
  EXPECT_TRUE(finished_when_unlisten_returned);
}

TEST(EventHub, ListenerMayUnregisterItselfAndEmitFromInside) {
  EventHub hub;
  int calls = 0;
  ListenerId id = 0;
  Recorder other;
  hub.listen(other.listener());
  id = hub.listen([&](std::string_view event, std::string_view) -> EmitResult {
    ++calls;
    // Only "first" emits again; without this test the nested event would recurse without end.
    if (event == "first") {
      hub.emit("nested", "7");
      // Called from within the very callback being removed, so waiting here for running calls to
      // end would deadlock.
      hub.unlisten(id);
    }
    return {};
  });
  finish_or_abort("self unlisten", [&] { hub.emit("first", "1"); });
  hub.emit("second", "2");
  EXPECT_EQ(calls, 2);  // "first" and the nested event, nothing after its removal
  // The other listener is never removed: it gets "first", "nested" and "second".
  EXPECT_EQ(other.total, 3u);
}

}  // namespace
}  // namespace velloquin::framework
