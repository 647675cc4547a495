/*
 * Checks that a command's ReplyChannel delivers exactly one reply to its sink, whatever its
 * holders do. `resolve`, `reject` and `answer` compete for that single delivery and return whether
 * they won it. Copies share the state, a moved-from channel loses it, and the last copy to go
 * answers with an error if nobody else has. Most tests count what reaches a ReplyInbox, which must
 * outlive the channels that use its sink.
 */
#include "framework/core/reply_channel.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace velloquin::framework {
namespace {

// Collects every reply a channel delivers, from any thread.
struct ReplyInbox {
  std::mutex mutex;
  std::vector<InvokeReply> replies;

  // Captures `this`, so the inbox is declared before the channel and is destroyed after it. Tests
  // read `replies` unlocked, once no other thread can be answering.
  ReplySink sink() {
    return [this](InvokeReply reply) {
      std::lock_guard lock(mutex);
      replies.push_back(std::move(reply));
    };
  }
};

TEST(ReplyChannel, FirstAnswerIsDeliveredAndEveryLaterOneRefused) {
  struct Case {
    const char* name;
    bool resolve_first;
  };
  for (const Case& c : {Case{"ok then error", true}, Case{"error then ok", false}}) {
    SCOPED_TRACE(c.name);
    ReplyInbox inbox;
    {
      // The channel lives in an inner scope, so it is already destroyed when the replies are
      // counted. A "dropped" error sent in spite of an earlier answer would show up as a second
      // entry.
      ReplyChannel channel("export_frames", inbox.sink());
      EXPECT_FALSE(channel.answered());
      if (c.resolve_first) {
        EXPECT_TRUE(channel.resolve("{\"a\":1}"));
        EXPECT_FALSE(channel.reject(json::Value("late")));
      } else {
        EXPECT_TRUE(channel.reject(json::Value("early")));
        EXPECT_FALSE(channel.resolve("null"));
      }
      EXPECT_FALSE(channel.answer(OkReply{"true"}));
      EXPECT_TRUE(channel.answered());
    }
    ASSERT_EQ(inbox.replies.size(), 1u);
    if (c.resolve_first) {
      EXPECT_EQ(inbox.replies[0], InvokeReply(OkReply{"{\"a\":1}"}));
    } else {
      EXPECT_EQ(inbox.replies[0], InvokeReply(ErrorReply{json::Value("early")}));
    }
  }
}

TEST(ReplyChannel, CopiesAnswerTheSameCall) {
  ReplyInbox inbox;
  ReplyChannel original("cancel_job", inbox.sink());
  ReplyChannel copy = original;
  EXPECT_TRUE(copy.resolve("false"));
  // The copy has used up the shared answer, so the original is refused and "true" never reaches
  // the sink.
  EXPECT_FALSE(original.resolve("true"));
  EXPECT_TRUE(original.answered());
  ASSERT_EQ(inbox.replies.size(), 1u);
  EXPECT_EQ(inbox.replies[0], InvokeReply(OkReply{"false"}));
}

TEST(ReplyChannel, DroppedUnansweredAnswersItselfOnceTheLastCopyGoes) {
  ReplyInbox inbox;
  // Held by pointers so that the test decides when each copy is destroyed.
  auto original = std::make_unique<ReplyChannel>("sample_frame_pixel", inbox.sink());
  auto copy = std::make_unique<ReplyChannel>(*original);
  original.reset();
  // One copy can still answer, so destroying the other must stay silent.
  EXPECT_TRUE(inbox.replies.empty());
  copy.reset();
  ASSERT_EQ(inbox.replies.size(), 1u);
  EXPECT_EQ(inbox.replies[0],
            InvokeReply(ErrorReply{json::Value("Command sample_frame_pixel was dropped without a reply")}));
}

TEST(ReplyChannel, MovedFromAndDefaultChannelsRefuse) {
  ReplyInbox inbox;
  ReplyChannel channel("health_check", inbox.sink());
  ReplyChannel moved = std::move(channel);
  EXPECT_FALSE(channel.resolve("1"));  // NOLINT(bugprone-use-after-move): refusing is the point
  // A default channel has no call behind it; answering through it returns false.
  EXPECT_FALSE(ReplyChannel().reject(json::Value("x")));
  EXPECT_TRUE(moved.resolve("2"));
  ASSERT_EQ(inbox.replies.size(), 1u);
  EXPECT_EQ(inbox.replies[0], InvokeReply(OkReply{"2"}));
}

TEST(ReplyChannel, RacingAnswersFromManyThreadsDeliverExactlyOne) {
  constexpr int kThreads = 16;
  for (int round = 0; round < 10; ++round) {
    ReplyInbox inbox;
    std::atomic<int> accepted{0};
    {
      ReplyChannel channel("run_batch", inbox.sink());
      std::latch go(kThreads);
      std::vector<std::thread> threads;
      for (int t = 0; t < kThreads; ++t) {
        // Each thread answers through its own copy: odd numbers resolve, even ones reject, so both
        // kinds of answer race each other.
        threads.emplace_back([&, t, mine = channel] mutable {
          go.arrive_and_wait();
          if (t % 2 ? mine.resolve(std::to_string(t)) : mine.reject(json::Value(std::to_string(t))))
            ++accepted;
        });
      }
      // Joined inside the scope, while the latch the threads refer to still exists.
      for (auto& th : threads) th.join();
    }
    EXPECT_EQ(accepted.load(), 1);
    EXPECT_EQ(inbox.replies.size(), 1u);
  }
}

TEST(ReplyChannel, ThrowingSinkSpendsTheAnswerWithoutEscaping) {
  int calls = 0;
  ReplyChannel channel("load_batch", [&](InvokeReply) {
    ++calls;
    throw std::runtime_error("window closed");
  });
  // True means the answer was accepted, not that the sink succeeded. The exception stays inside
  // the channel, and the next attempt is refused without calling the sink again.
  EXPECT_TRUE(channel.resolve("null"));
  EXPECT_FALSE(channel.resolve("null"));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace velloquin::framework
