/*
 * Drives the path from a page's call to its single reply. Each test configures a Builder, turns it
 * into an Application, dispatches a command through `app.handle()` with an Inbox sink, and
 * compares what the Inbox holds with the expected InvokeReply. The early tests settle who answers:
 * the bridge when the handler declines, the handler once it has taken the call. Later ones cover
 * parsing message text, answering from other threads, and refusing commands by permission.
 * Callbacks write into locals of the test by reference, so those locals are declared ahead of the
 * application that calls them.
 */
#include "framework/core/bridge.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "framework/core/application.hpp"
#include "support/watchdog.hpp"

namespace velloquin::framework {
namespace {

using testing::kHangLimit;

// Collects replies from any thread and lets the test wait for a number of them.
class Inbox {
 public:
  // The returned sink holds a bare pointer to this Inbox, so the Inbox must stay alive until the
  // last reply has been delivered. The lock is needed because asynchronous commands answer from
  // runtime workers while the test thread waits.
  ReplySink sink() {
    return [this](InvokeReply reply) {
      std::lock_guard lock(mutex_);
      replies_.push_back(std::move(reply));
      arrived_.notify_all();
    };
  }

  // Returns a copy taken under the lock, so the caller can inspect it while further replies come
  // in. After a timeout the test is marked failed but the short list is still returned; callers
  // therefore assert the size, or use `at(0)`, before touching an element.
  std::vector<InvokeReply> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before sleeping, so replies that arrived during dispatch are seen at
    // once and a spurious wakeup does not end the wait early.
    if (!arrived_.wait_for(lock, kHangLimit, [&] { return replies_.size() >= count; })) {
      ADD_FAILURE() << "only " << replies_.size() << " of " << count << " replies arrived";
    }
    return replies_;
  }

  std::size_t count() {
    std::lock_guard lock(mutex_);
    return replies_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<InvokeReply> replies_;
};

// The bridge's own errors carry their text as a plain JSON string, so a whole reply can be
// compared with one expected value.
InvokeReply error_text(const std::string& text) {
  return ErrorReply{json::Value(text)};
}

// A failed build becomes an exception, which ends the test with the builder's message instead of
// letting it go on without an application.
Application build(Builder& builder) {
  auto built = builder.build();
  if (!built) throw std::runtime_error(built.error());
  return std::move(*built);
}

TEST(Bridge, UntakenCallIsAnsweredCommandNotFound) {
  struct Case {
    const char* name;
    InvokeHandler handler;
  };
  // All three cases must end in the same reply: a missing handler and a handler returning false
  // both leave the call to the bridge.
  const Case cases[] = {
      {"no handler installed", nullptr},
      {"handler declines", [](InvokeCall) { return false; }},
      // Declining after answering is the handler's own bug; its answer stands.
      {"handler declines but keeps a copy",
       [](InvokeCall call) {
         // The static vector keeps a channel copy alive after the handler returns. The reply
         // therefore cannot come from the last copy being dropped; the bridge has to send it
         // because of the `false`.
         static std::vector<ReplyChannel> kept;
         kept.push_back(call.reply);
         return false;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder builder;
    builder.invoke_handler(c.handler);
    Application app = build(builder);
    Inbox inbox;
    app.handle().dispatch("foo", json::Value(json::Object{}), inbox.sink());
    auto replies = inbox.wait_for(1);
    // Waiting for one reply would also be satisfied by two, so the exact size is checked before
    // the content.
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], error_text("Command foo not found"));
  }
}

TEST(Bridge, TakenCallIsAnsweredOnlyByItsHandler) {
  struct Case {
    const char* name;
    InvokeHandler handler;
    InvokeReply expected;
  };
  // Returning true or throwing both count as taking the call. In the last two cases nobody
  // answers, and the InvokeCall parameter is destroyed with the last channel in it, so the
  // expected text is the channel's own "dropped" message and not "not found".
  const Case cases[] = {
      {"answers inline",
       [](InvokeCall call) {
         call.reply.resolve("true");
         return true;
       },
       OkReply{"true"}},
      {"takes and forgets", [](InvokeCall) { return true; },
       error_text("Command cancel_job was dropped without a reply")},
      {"throws after taking", [](InvokeCall) -> bool { throw std::runtime_error("bug"); },
       error_text("Command cancel_job was dropped without a reply")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Builder builder;
    builder.invoke_handler(c.handler);
    Application app = build(builder);
    Inbox inbox;
    app.handle().dispatch("cancel_job", json::Value(json::Object{}), inbox.sink());
    auto replies = inbox.wait_for(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.expected);
  }
}

TEST(Bridge, HandlerReceivesNamePayloadAndItsApplication) {
  std::optional<InvokeCall> seen;
  Builder builder;
  builder.invoke_handler([&](InvokeCall call) {
    // The call is moved into `seen`, so the answer on the next line has to go through
    // `seen->reply`; the channel left in `call` no longer answers anything.
    seen.emplace(std::move(call));
    seen->reply.resolve("null");
    return true;
  });
  Application app = build(builder);
  Inbox inbox;
  app.handle().dispatch("import_media", RawPayload{1, 2, 3}, inbox.sink());
  // Read without waiting on the inbox: the test relies on dispatch having run the handler before
  // it returns.
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->command, "import_media");
  EXPECT_EQ(std::get<RawPayload>(seen->payload), (RawPayload{1, 2, 3}));
  EXPECT_TRUE(seen->app == app.handle());
}

TEST(Bridge, MessageTextGoesThroughThePayloadParser) {
  std::vector<std::string> parsed;
  std::vector<json::Value> payloads;
  Builder builder;
  // This parser accepts exactly `{}` and fails on anything else. Its error text should come back
  // after the prefix naming the command, as the second reply shows.
  builder
      .payload_parser([&](std::string_view text) -> std::expected<json::Value, std::string> {
        parsed.emplace_back(text);
        if (text == "{}") return json::Value(json::Object{});
        return std::unexpected("expected value at line 1 column 1");
      })
      .invoke_handler([&](InvokeCall call) {
        // `std::get` would throw if the parsed message arrived as a RawPayload, so this line also
        // checks which alternative the handler is given.
        payloads.push_back(std::get<json::Value>(call.payload));
        call.reply.resolve("null");
        return true;
      });
  Application app = build(builder);
  Inbox inbox;
  app.handle().dispatch_message("health_check", "{}", inbox.sink());
  app.handle().dispatch_message("health_check", "}", inbox.sink());
  auto replies = inbox.wait_for(2);
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0], InvokeReply(OkReply{"null"}));
  EXPECT_EQ(replies[1],
            error_text("invalid args for command `health_check`: expected value at line 1 column 1"));
  // Both texts reach the parser unchanged and in dispatch order, including the one it rejects.
  EXPECT_EQ(parsed, (std::vector<std::string>{"{}", "}"}));
  ASSERT_EQ(payloads.size(), 1u);  // the unreadable message never reached the handler
  EXPECT_TRUE(payloads[0].is_object());
}

TEST(Bridge, MessageWithoutAnInstalledParserIsRefused) {
  bool handled = false;
  Builder builder;
  // The assignment is also the return value: the handler records that it ran and claims the call
  // in one expression.
  builder.invoke_handler([&](InvokeCall) { return handled = true; });
  Application app = build(builder);
  Inbox inbox;
  app.handle().dispatch_message("health_check", "{}", inbox.sink());
  auto replies = inbox.wait_for(1);
  EXPECT_EQ(replies.at(0),
            error_text("invalid args for command `health_check`: no argument reader is installed"));
  EXPECT_FALSE(handled);
}

// The shape of an asynchronous command: the handler starts a task on the runtime
// and returns at once; the task moves a body onto the blocking pool and answers
// from its continuation.
InvokeHandler async_handler() {
  return [](InvokeCall call) {
    if (call.command != "sample_frame_pixel") return false;
    // Taken before `call` is moved into the task below. The reference is used on worker threads
    // later, so the application must outlive the tasks it has started.
    Executor& runtime = call.app.runtime();
    runtime.post([call = std::move(call), &runtime]() mutable {
      // Decided on the worker, so that only a bool travels to the blocking pool. A null payload
      // selects the failing path.
      const bool fail = std::get<json::Value>(call.payload).is_null();
      runtime.spawn_blocking(
          [fail]() -> int {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (fail) throw std::runtime_error("decoder crashed");
            return 7;
          },
          [reply = call.reply](BlockingOutcome<int> outcome) mutable {
            if (outcome) {
              reply.resolve(std::to_string(*outcome));
            } else {
              reply.reject(json::Value(json::Object{{"code", "internal"},
                                                    {"detail", outcome.error().text},
                                                    {"message", "Pixel sampling could not run."}}));
            }
          });
    });
    return true;
  };
}

TEST(Bridge, ManyConcurrentAsynchronousCallsAreEachAnsweredOnce) {
  constexpr std::size_t kCalls = 64;
  Builder builder;
  builder.invoke_handler(async_handler());
  Application app = build(builder);
  Inbox inbox;
  for (std::size_t i = 0; i < kCalls; ++i) {
    // Every fourth call (i = 3, 7, 11 and so on) sends null and so asks the body to throw.
    json::Value args = (i % 4 == 3) ? json::Value() : json::Value(json::Object{});
    app.handle().dispatch("sample_frame_pixel", args, inbox.sink());
  }
  auto replies = inbox.wait_for(kCalls);
  ASSERT_EQ(replies.size(), kCalls);
  std::size_t ok = 0, failed = 0;
  // Bodies finish in no fixed order, so replies are counted by kind instead of being matched to
  // their calls.
  for (const auto& r : replies) {
    if (std::holds_alternative<OkReply>(r)) {
      EXPECT_EQ(std::get<OkReply>(r).json_text, "7");
      ++ok;
    } else {
      const auto& object = std::get<ErrorReply>(r).value.as_object();
      EXPECT_EQ(object.at("detail"),
                json::Value("The blocking task ended with an exception: decoder crashed"));
      ++failed;
    }
  }
  // With 64 calls that is 64 / 4 * 3 = 48 successes and 16 failures.
  EXPECT_EQ(ok, kCalls / 4 * 3);
  EXPECT_EQ(failed, kCalls / 4);
}

// A checker that grants plugin:window|title and plugin:menu|new to local content of "main".
PermissionAuthority window_title_checker() {
  auto main = GlobPattern::compile("main");
  // The grant matches on two things the tests vary: the origin must be local and the window must
  // match the pattern `main`. A remote page in "main" and a local page in "other" are both
  // refused.
  const Grant grant{ExecutionContext::local, {*main}, {}, std::nullopt};
  PermissionList list;
  list.allowed["plugin:window|title"] = {grant};
  list.allowed["plugin:menu|new"] = {grant};
  return PermissionAuthority({}, std::move(list));
}

TEST(Bridge, FrameworkCommandsRunOnlyWhenPermittedAndServed) {
  struct Case {
    const char* command;
    CallOrigin origin;
    InvokeReply expected;
    int handler_calls;
    int plugin_calls;
  };
  // The last two columns are the expected calls of the application's handler and of the plugin
  // command. Zeros on a refused row show that nothing ran, not merely that the reply was an error.
  // `cancel_job` is absent from the grants, yet local content may call it; the same command from a
  // remote origin is refused.
  const Case cases[] = {
      {"plugin:window|title", CallOrigin::local("main"), OkReply{"\"Velloquin\""}, 0, 1},
      {"plugin:window|title", CallOrigin::remote("main"),
       error_text("Command plugin:window|title not allowed: no capability of this page grants it"), 0, 0},
      {"plugin:window|title", CallOrigin::local("other"),
       error_text("Command plugin:window|title not allowed: no capability of this page grants it"), 0, 0},
      {"plugin:window|set_title", CallOrigin::local("main"),
       error_text("Command plugin:window|set_title not allowed: no capability of this page grants it"), 0, 0},
      // Permitted, but nothing here serves menus.
      {"plugin:menu|new", CallOrigin::local("main"), error_text("Command plugin:menu|new is not available on this platform"),
       0, 0},
      {"cancel_job", CallOrigin::local("main"), OkReply{"false"}, 1, 0},
      {"cancel_job", CallOrigin::remote("main"),
       error_text("Command cancel_job not allowed: no capability of this page grants it"), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " from " + c.origin.window);
    int handler_calls = 0;
    int plugin_calls = 0;
    // Built anew for each case because the builder takes it by move.
    Context context;
    context.permissions = window_title_checker();
    Builder builder;
    builder.context(std::move(context));
    builder.invoke_handler([&](InvokeCall call) {
      ++handler_calls;
      call.reply.resolve("false");
      return true;
    });
    // A plugin command returns nothing, so unlike the invoke handler it has no way to decline. It
    // is registered under the full command name, the same key the permission list uses.
    builder.plugin_command("plugin:window|title", [&](InvokeCall call) {
      ++plugin_calls;
      call.reply.resolve("\"Velloquin\"");
    });
    Application app = build(builder);
    Inbox inbox;
    app.handle().dispatch(c.origin, c.command, json::Value(json::Object{}), inbox.sink());
    auto replies = inbox.wait_for(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], c.expected);
    EXPECT_EQ(handler_calls, c.handler_calls);
    EXPECT_EQ(plugin_calls, c.plugin_calls);
  }
}

TEST(Bridge, WithoutACheckerNoFrameworkCommandRuns) {
  Builder builder;
  // The command is registered and would answer "1", so the refusal below can only come from the
  // absent permissions.
  builder.plugin_command("plugin:app|name", [](InvokeCall call) { call.reply.resolve("1"); });
  Application app = build(builder);
  Inbox inbox;
  app.handle().dispatch(CallOrigin::local("main"), "plugin:app|name", json::Value(json::Object{}), inbox.sink());
  EXPECT_EQ(inbox.wait_for(1).at(0),
            error_text("Command plugin:app|name not allowed: no capability of this page grants it"));
}

TEST(Bridge, ARefusedMessageIsNotEvenRead) {
  int parsed = 0;
  Context context;
  context.permissions = window_title_checker();
  Builder builder;
  builder.context(std::move(context));
  // This parser accepts any text, even `{not json`. The counter staying at zero is what proves
  // that permission is checked before the message is read.
  builder.payload_parser([&](std::string_view) -> std::expected<json::Value, std::string> {
    ++parsed;
    return json::Value(json::Object{});
  });
  Application app = build(builder);
  Inbox inbox;
  app.handle().dispatch_message(CallOrigin::local("main"), "plugin:window|close", "{not json", inbox.sink());
  EXPECT_EQ(inbox.wait_for(1).at(0),
            error_text("Command plugin:window|close not allowed: no capability of this page grants it"));
  EXPECT_EQ(parsed, 0);
}

}  // namespace
}  // namespace velloquin::framework
