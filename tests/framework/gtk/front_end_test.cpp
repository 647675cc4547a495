// The window front end against a real web view on a virtual display: calls through
// the bridge, events into the page, the refusal of a page of another origin, and the
// end of the loop when the window closes. Pages are given as HTML with the
// development address as their base, so no server is needed; the policy is left out
// here so that the pages may carry inline scripts (the end-to-end test runs under it).

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "config/velloquin_config.hpp"
#include "error/app_error.hpp"
#include "error/app_error_json.hpp"
#include "framework/core/application.hpp"
#include "framework/gtk/front_end.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::gtk {
namespace {

using ::testing::ElementsAre;

constexpr std::chrono::seconds kWaitLimit{60};
constexpr const char* kApplicationBase = "http://localhost:1420/";
constexpr const char* kForeignBase = "http://127.0.0.1:1420/";

// Runs the main loop until the condition holds or the limit passes.
bool spin_until(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (!g_main_context_iteration(nullptr, FALSE)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// What the page sent to the handler, command by command, as compact JSON.
class Calls {
 public:
  void add(const std::string& command, std::string args) {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(command, std::move(args));
  }
  std::optional<std::string> find(const std::string& command) const {
    std::lock_guard lock(mutex_);
    for (const auto& [name, args] : calls_) {
      if (name == command) return args;
    }
    return std::nullopt;
  }
  std::size_t size() const {
    std::lock_guard lock(mutex_);
    return calls_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

class GtkFrontEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    builder.invoke_handler([calls = calls_](InvokeCall call) { return handle(*calls, std::move(call)); });
    builder.payload_parser([](std::string_view text) -> std::expected<json::Value, std::string> {
      auto value = json::parse_value(text);
      if (!value) return std::unexpected(value.error().text());
      return std::move(*value);
    });
    auto built = builder.build();
    ASSERT_TRUE(built.has_value());
    app_.emplace(std::move(*built));

    auto config = config::velloquin_config();
    ASSERT_TRUE(config.has_value());
    Context context{std::move(*config), {}};
    context.config.security.csp.reset();
    auto opened = front_end_.build(app_->handle(), context);
    ASSERT_TRUE(opened.has_value()) << opened.error();
  }

  void TearDown() override {
    front_end_.close();
    spin_until([&] { return front_end_.window() == nullptr; });
  }

  static bool handle(Calls& calls, InvokeCall call) {
    const std::string args = json::to_compact_json(std::get<json::Value>(call.payload));
    if (call.command == "echo") {
      call.reply.resolve(args);
    } else if (call.command == "fail") {
      call.reply.reject(error::app_error_to_json_value(error::new_app_error(ErrorCode::internal, "boom")));
    } else if (call.command == "later") {
      // Answered from a thread of its own, as the asynchronous commands are.
      std::thread([reply = call.reply] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        reply.resolve("\"late\"");
      }).detach();
    } else if (call.command == "ready" || call.command == "report") {
      call.reply.resolve("null");
    } else {
      return false;
    }
    calls.add(call.command, args);
    return true;
  }

  void load(const std::string& html, const char* base) {
    webkit_web_view_load_html(front_end_.web_view(), html.c_str(), base);
  }

  std::string title() const {
    const char* text = webkit_web_view_get_title(front_end_.web_view());
    return text == nullptr ? std::string() : std::string(text);
  }

  // Runs a script in the page and waits until it has run: scripts run in order, so
  // whatever was handed to the page before has run by then.
  void run_script_and_wait(const char* script) {
    bool done = false;
    webkit_web_view_evaluate_javascript(
        front_end_.web_view(), script, -1, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          JSCValue* value =
              webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
          if (value != nullptr) g_object_unref(value);
          *static_cast<bool*>(data) = true;
        },
        &done);
    ASSERT_TRUE(spin_until([&] { return done; }));
  }

  std::shared_ptr<Calls> calls_ = std::make_shared<Calls>();
  std::optional<Application> app_;
  GtkFrontEnd front_end_;
};

TEST_F(GtkFrontEndTest, OpensOneWindowWithTheConfiguredTitle) {
  ASSERT_NE(front_end_.window(), nullptr);
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(front_end_.window())), "Velloquin");
  EXPECT_EQ(gtk_bin_get_child(GTK_BIN(front_end_.window())), GTK_WIDGET(front_end_.web_view()));
}

TEST_F(GtkFrontEndTest, CallsAreAnsweredWithTheReplyOrTheErrorValue) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    const channel = window.webkit.messageHandlers.velloquin;
    async function settle(promise) {
      try { return {ok: await promise}; } catch (error) { return {err: error}; }
    }
    (async () => {
      const out = [];
      out.push(await settle(V.invoke('echo', {b: [1, 2], a: 'x'})));
      out.push(await settle(V.invoke('fail', {})));
      out.push(await settle(V.invoke('nope', {})));
      out.push(await settle(V.invoke('later', {})));
      out.push(await settle(V.invoke('echo')));
      out.push(JSON.parse(await channel.postMessage({cmd: 'echo', args: '{'})));
      out.push(JSON.parse(await channel.postMessage({cmd: 5, args: '{}'})));
      out.push(JSON.parse(await channel.postMessage({cmd: 'echo\u0000', args: '{}'})));
      V.invoke('report', {out: out});
    })();
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));

  const std::string unreadable = json::parse_value("{").error().text();
  std::string expected_unreadable;
  json::write_json_string(expected_unreadable, "invalid args for command `echo`: " + unreadable);
  EXPECT_EQ(*calls_->find("report"), R"({"out":[{"ok":{"a":"x","b":[1,2]}},)"
                                     R"({"err":{"code":"internal","detail":null,"message":"boom"}},)"
                                     R"({"err":"Command nope not found"},)"
                                     R"({"ok":"late"},)"
                                     R"({"ok":{}},)"
                                     R"({"err":)" +
                                         expected_unreadable +
                                         R"(},)"
                                         R"({"err":"The command message is malformed."},)"
                                         R"({"err":"Command echo\u0000 not found"}]})");
}

TEST_F(GtkFrontEndTest, EventsReachEveryListenerOfTheirNameInOrder) {
  load(R"(<script>
    const V = window.__VELLOQUIN__;
    const got = [];
    function check() { if (got.length === 4) V.invoke('report', {got: got}); }
    V.listen('velloquin://progress', e => { got.push('a:' + JSON.stringify(e.payload)); check(); });
    const stop = V.listen('velloquin://progress', e => {
      got.push('b:' + JSON.stringify(e.payload)); stop(); check();
    });
    V.listen('other', e => { got.push('c:' + e.event + ':' + JSON.stringify(e.payload)); check(); });
    V.invoke('ready', {});
  </script>)",
       kApplicationBase);
  ASSERT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));

  // From a worker thread, as commands send them; the second progress event no
  // longer reaches the listener that stopped listening.
  const AppHandle app = app_->handle();
  std::thread([app] {
    EXPECT_TRUE(app.emit("velloquin://progress", R"({"n":1})").has_value());
    EXPECT_TRUE(app.emit("other", R"({"m":"\u2028"})").has_value());
    EXPECT_TRUE(app.emit("velloquin://progress", R"({"n":2})").has_value());
  }).join();
  ASSERT_TRUE(spin_until([&] { return calls_->find("report").has_value(); }));
  EXPECT_EQ(*calls_->find("report"),
            // The line separator needs no escape in JSON or in a script, and arrives as it left.
            R"({"got":["a:{\"n\":1}","b:{\"n\":1}","c:other:{\"m\":\")"
            "\xE2\x80\xA8"
            R"(\"}","a:{\"n\":2}"]})");
}

TEST_F(GtkFrontEndTest, APageOfAnotherOriginIsRefusedAndHearsNothing) {
  load(R"(<script>
    window.__VELLOQUIN_INTERNALS__ = {deliver: () => { document.title += '|heard'; }};
    document.title = 'api:' + typeof window.__VELLOQUIN__;
    window.webkit.messageHandlers.velloquin.postMessage({cmd: 'report', args: '{}'})
        .then(reply => { document.title += '|' + reply; });
  </script>)",
       kForeignBase);
  ASSERT_TRUE(spin_until([&] { return title().find('|') != std::string::npos; }));

  ASSERT_TRUE(app_->handle().emit("velloquin://progress", "{}").has_value());
  run_script_and_wait("0");
  EXPECT_EQ(
      title(),
      "api:undefined|{\"err\":\"Command report not allowed: only the application's own interface may call "
      "commands\"}");
  EXPECT_EQ(calls_->size(), 0u);
}

TEST_F(GtkFrontEndTest, TheApplicationPageAgainAfterAForeignOneIsServed) {
  load("<script>document.title = 'foreign';</script>", kForeignBase);
  ASSERT_TRUE(spin_until([&] { return title() == "foreign"; }));
  load("<script>window.__VELLOQUIN__.invoke('ready', {});</script>", kApplicationBase);
  EXPECT_TRUE(spin_until([&] { return calls_->find("ready").has_value(); }));
}

TEST_F(GtkFrontEndTest, ClosingTheWindowEndsTheLoop) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        static_cast<GtkFrontEnd*>(data)->close();
        return G_SOURCE_REMOVE;
      },
      &front_end_);
  EXPECT_EQ(front_end_.run(app_->handle()), 0);
  EXPECT_EQ(front_end_.window(), nullptr);
  EXPECT_EQ(front_end_.web_view(), nullptr);
}

}  // namespace
}  // namespace velloquin::framework::gtk
