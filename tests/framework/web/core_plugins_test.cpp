/*
 * Runs the portable plugin commands inside an application built with the real context and compares
 * each reply with its exact text. A test sends a command and its JSON arguments through the
 * fixture's call, which passes the capability check before the command runs and returns the result
 * as "ok" or "err" followed by JSON. The opener and the image decoder are replaced by small
 * functions, so no program starts and no picture is needed. Listeners, image resources and the
 * opener's log live as long as one test, so the numbers given out start at 1 each time.
 */
#include "framework/web/core_plugins.hpp"

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/core/application.hpp"
#include "framework/core/page_listeners.hpp"
#include "support/plugin_app.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "lib/generated_context.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::framework::web {
namespace {

// Everything the opener was asked, as "open <target>" or "reveal <path>".
struct OpenerLog {
  // Guards the list while add appends to it; the tests read the list once their calls have been
  // answered.
  std::mutex mutex;
  std::vector<std::string> requests;
  void add(std::string request) {
    std::lock_guard lock(mutex);
    requests.push_back(std::move(request));
  }
};

// Each test gets a newly built application. It sits in an optional because it can be made only
// once the builder has succeeded in SetUp.
class CorePlugins : public ::testing::Test {
 protected:
  void SetUp() override {
    Builder builder;
    framework::testing::with_real_context(builder);
    ImageDecoding decoding;
    // The sides are checked before the product, and && stops at the first failure, so w * h is
    // computed only for sides up to 65,535 and cannot overflow 64 bits.
    decoding.size_allowed = [](std::uint64_t w, std::uint64_t h) {
      return w >= 1 && h >= 1 && w <= 65'535 && h <= 65'535 && w * h <= 100'000'000;
    };
    // Two bytes count as a readable image of one pixel, with the bytes as red and green, blue 0
    // and alpha 255. Any other length plays the part of a broken file.
    decoding.from_bytes = [](std::span<const std::uint8_t> bytes) -> std::expected<ImageResource, std::string> {
      if (bytes.size() != 2) return std::unexpected("The image could not be read.");
      return ImageResource{1, 1, {bytes[0], bytes[1], 0, 255}};
    };
    builder.plugin_commands(portable_plugin_commands(decoding));
    // The lambdas hold their own share of the log through this copy, so it stays alive as long as
    // the opener does, whatever happens to the fixture.
    auto log = log_;
    builder.opener(Opener(OpenerBackend{
        .open = [log](const std::string& target) -> OpenerResult {
          log->add("open " + target);
          return {};
        },
        .reveal = [log](const std::string& path) -> OpenerResult {
          // The path is logged before the failure is decided, so a refused reveal appears in the
          // log as well.
          log->add("reveal " + path);
          if (path == "/missing") return std::unexpected("No such file or directory (os error 2)");
          return {};
        },
    }));
    auto built = builder.build();
    ASSERT_TRUE(built.has_value()) << built.error();
    app_.emplace(std::move(*built));
  }

  // "ok <json>" or "err <json>", from the main window's own content.
  std::string call(const std::string& command, const std::string& args,
                   CallOrigin origin = CallOrigin::local("main")) {
    // The command is given without the prefix "plugin:", which appears only in the error texts.
    return framework::testing::call_plugin(app_->handle(), command, args, std::move(origin));
  }

  std::shared_ptr<OpenerLog> log_ = std::make_shared<OpenerLog>();
  std::optional<Application> app_;
};

// The reply is compared as a whole, so a change in an error's wording or in the order of keys
// fails the test.
struct Case {
  const char* command;
  const char* args;
  const char* reply;
};

TEST_F(CorePlugins, AppReportsTheConfiguredIdentity) {
  // The list type is spelled out because a braced list of braced rows has no type that the loop
  // could deduce.
  for (const Case& c : std::initializer_list<Case>{
           {"app|name", "{}", R"(ok "Velloquin")"},
           {"app|version", "{}", R"(ok "0.1.0")"},
           {"app|identifier", "{}", R"(ok "com.dorva.velloquin")"},
           {"app|toolkit_version", "{}", R"(ok "0.1.0")"},
           {"app|bundle_type", "{}", "ok null"},
           {"app|supports_multiple_windows", "{}", "ok true"},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.command;
  }
}

TEST_F(CorePlugins, RefusedKeysAreRefusedWhateverTheirArguments) {
  // The same argument is sent to every command, fitting or not. The answer is still the refusal
  // and no complaint about arguments, so the capability is checked first.
  for (const char* command : {"dialog|message", "opener|open_path", "window|set_title", "window|close",
                              "window|start_dragging", "webview|create_webview_window", "app|app_hide"}) {
    EXPECT_EQ(call(command, R"({"path":"/tmp"})"),
              std::string("err \"Command plugin:") + command + " not allowed: no capability of this page grants it\"");
  }
  // A remote page, or another window, is granted nothing.
  EXPECT_EQ(call("app|name", "{}", CallOrigin::remote("main")),
            R"(err "Command plugin:app|name not allowed: no capability of this page grants it")");
  // The same command succeeds for the main window's local page, so only the origin makes the
  // difference here.
  EXPECT_EQ(call("app|name", "{}", CallOrigin::local("second")),
            R"(err "Command plugin:app|name not allowed: no capability of this page grants it")");
}

TEST_F(CorePlugins, OpenUrlPassesTheScopeAndNothingElse) {
  // The message goes through the JSON writer so that control characters in the URL are escaped
  // exactly as in the real reply.
  const auto refused = [](std::string_view url) {
    return "err " + json::to_compact_json(
                        json::Value("The URL " + std::string(url) + " is not allowed by the opener's scope."));
  };
  // The rows use the fields of Case differently here: command holds the URL as the inside of a
  // JSON string, and args says "refused" where no reply is given. Escapes such as \n stand as text
  // in the raw strings and become real characters only when parsed below.
  for (const Case& c : std::initializer_list<Case>{
           {"https://example.com/a?c=1#d", "", "ok null"},
           {"http://localhost:1420/", "", "ok null"},
           {"mailto:someone@example.com", "", "ok null"},
           {"tel:+4912345", "", "ok null"},
           // Schemes are case-insensitive; the rest of the URL is handed on as written.
           {"HTTPS://EXAMPLE.COM/Path", "", "ok null"},
           {"MailTo:Someone@example.com", "", "ok null"},
           {"file:///etc/passwd", "refused", ""},
           {"FILE:///etc/passwd", "refused", ""},
           {"velloquin://progress", "refused", ""},
           {"javascript:alert(1)", "refused", ""},
           {" https://example.com", "refused", ""},
           {"https:example.com", "refused", ""},
           // One token or nothing: no control character, no white space anywhere.
           {"https://example.com/a b", "refused", ""},
           {R"(https://x\nfile:///etc/passwd)", "refused", ""},
           {R"(https://x\r)", "refused", ""},
           {R"(https://x\tmore)", "refused", ""},
           {R"(https://x\u007f)", "refused", ""},
           {R"(https://x\u0085)", "refused", ""},
           {R"(https://x\u00a0y)", "refused", ""},
           {R"(https://x\u2028y)", "refused", ""},
           {R"(https://x\u0000y)", "refused", ""},
       }) {
    // Adding quotes and parsing turns the row into the actual URL, so "\n" is a line break by the
    // time the command sees it.
    const auto url = json::parse_value(std::string("\"") + c.command + "\"");
    ASSERT_TRUE(url.has_value()) << c.command;
    const std::string expected = std::string_view(c.args) == "refused" ? refused(url->as_string()) : c.reply;
    EXPECT_EQ(call("opener|open_url", json::to_compact_json(json::Value(json::Object{{"url", *url}}))), expected)
        << c.command;
  }
  // Only the six accepted URLs reached the opener, in the order of the calls and with their upper
  // and lower case as written.
  EXPECT_EQ(log_->requests,
            (std::vector<std::string>{"open https://example.com/a?c=1#d", "open http://localhost:1420/",
                                      "open mailto:someone@example.com", "open tel:+4912345",
                                      "open HTTPS://EXAMPLE.COM/Path", "open MailTo:Someone@example.com"}));
  // The URL itself would be allowed, so it is the key "with" that stops the call.
  EXPECT_EQ(call("opener|open_url", R"({"url":"https://example.com","with":"firefox"})"),
            "err \"invalid args `with` for command `plugin:opener|open_url`: a program to open with cannot be named\"");
  EXPECT_EQ(call("opener|open_url", "{}"),
            "err \"invalid args `url` for command `plugin:opener|open_url`: missing required key url\"");
  // Still six, so neither of the two calls with bad arguments got as far as the opener.
  EXPECT_EQ(log_->requests.size(), 6u);
}

TEST_F(CorePlugins, RevealHandsThePathToTheOpener) {
  EXPECT_EQ(call("opener|reveal_item_in_dir", R"({"path":"/tmp/x.png"})"), "ok null");
  // The opener's own error text is passed on unchanged. The raw string needs the delimiter x
  // because its text contains a closing bracket followed by a quote, which would end a plain one.
  EXPECT_EQ(call("opener|reveal_item_in_dir", R"({"path":"/missing"})"),
            R"x(err "No such file or directory (os error 2)")x");
  EXPECT_EQ(log_->requests, (std::vector<std::string>{"reveal /tmp/x.png", "reveal /missing"}));
}

TEST_F(CorePlugins, PathCommandsWorkOnTheTextAlone) {
  // None of these paths has to exist. Joining "/a", "b/", "../c" and "d.png" gives
  // "/a/b/../c/d.png", which is then reduced to "/a/c/d.png", while a later absolute part such as
  // "/b" replaces what came before. A leading dot starts a hidden name and no extension. Arguments
  // that are an array and no object count as lacking the key.
  for (const Case& c : std::initializer_list<Case>{
           {"path|basename", R"({"path":"/a/b/frame.png"})", R"(ok "frame.png")"},
           {"path|basename", R"({"path":"/a/b/frame.png","ext":".png"})", R"(ok "frame")"},
           {"path|basename", R"({"path":"/a/b/"})", R"(ok "b")"},
           {"path|basename", R"({"path":"/"})", R"(err "The path has no base name.")"},
           {"path|dirname", R"({"path":"/a/b/frame.png"})", R"(ok "/a/b")"},
           {"path|dirname", R"({"path":"frame.png"})", R"(err "The path has no parent folder.")"},
           {"path|extname", R"({"path":"/a/frame.tar.gz"})", R"(ok "gz")"},
           {"path|extname", R"({"path":"/a/.hidden"})", R"(err "The path has no extension.")"},
           {"path|is_absolute", R"({"path":"/a"})", "ok true"},
           {"path|is_absolute", R"({"path":"a/b"})", "ok false"},
           {"path|normalize", R"({"path":"/a/./b//c/../d/"})", R"(ok "/a/b/d")"},
           {"path|normalize", R"({"path":""})", R"(ok ".")"},
           {"path|join", R"({"paths":["/a","b/","../c","d.png"]})", R"(ok "/a/c/d.png")"},
           {"path|join", R"({"paths":["/a","/b"]})", R"(ok "/b")"},
           {"path|join", R"({"paths":["/a",1]})",
            "err \"invalid args `paths` for command `plugin:path|join`: expected an array of strings\""},
           {"path|resolve", R"({"paths":["/x","y/../z"]})", R"(ok "/x/z")"},
           {"path|basename", R"({"path":7})",
            "err \"invalid args `path` for command `plugin:path|basename`: expected a string\""},
           {"path|basename", R"([1])",
            "err \"invalid args `path` for command `plugin:path|basename`: missing required key path\""},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.command << " " << c.args;
  }
}

TEST_F(CorePlugins, ResolveDirectoryUsesTheUserFoldersAndTheIdentifier) {
  // XDG_DATA_HOME is unset on purpose, so appData has to fall back to .local/share below HOME,
  // while the cache and configuration folders come from their own variables. The identifier is
  // added to the application's folders but not to home.
  velloquin::testing::ScopedEnv cache("XDG_CACHE_HOME", "/scratch/cache");
  velloquin::testing::ScopedEnv config("XDG_CONFIG_HOME", "/scratch/config");
  velloquin::testing::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
  velloquin::testing::ScopedEnv home("HOME", "/home/someone");
  for (const Case& c : std::initializer_list<Case>{
           {"path|resolve_directory", R"({"directory":"appCache"})", R"(ok "/scratch/cache/com.dorva.velloquin")"},
           {"path|resolve_directory", R"({"directory":"appCache","path":"workspaces"})",
            R"(ok "/scratch/cache/com.dorva.velloquin/workspaces")"},
           {"path|resolve_directory", R"({"directory":"appConfig"})", R"(ok "/scratch/config/com.dorva.velloquin")"},
           {"path|resolve_directory", R"({"directory":"appData"})",
            R"(ok "/home/someone/.local/share/com.dorva.velloquin")"},
           {"path|resolve_directory", R"({"directory":"home"})", R"(ok "/home/someone")"},
           {"path|resolve_directory", R"({"directory":"desktop"})",
            R"(err "The folder desktop is not known on this platform.")"},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.args;
  }
}

TEST_F(CorePlugins, ImagesLiveAsResourcesUntilClosed) {
  // Two pixels of four bytes each make the eight bytes given. The reply is the resource's number,
  // by which the later calls name it.
  EXPECT_EQ(call("image|new", R"({"rgba":[1,2,3,4,5,6,7,8],"width":2,"height":1})"), "ok 1");
  EXPECT_EQ(call("image|size", R"({"rid":1})"), R"(ok {"width":2,"height":1})");
  EXPECT_EQ(call("image|rgba", R"({"rid":1})"), "ok [1,2,3,4,5,6,7,8]");
  EXPECT_EQ(call("image|from_bytes", R"({"bytes":[9,8]})"), "ok 2");
  EXPECT_EQ(call("image|rgba", R"({"rid":2})"), "ok [9,8,0,255]");
  // A failed decode gives only the error back, with no resource number to close.
  EXPECT_EQ(call("image|from_bytes", R"({"bytes":[9]})"), R"(err "The image could not be read.")");
  // Closing takes the number out of use, so both asking for the size and closing again report it
  // as unknown.
  EXPECT_EQ(call("resources|close", R"({"rid":1})"), "ok null");
  EXPECT_EQ(call("image|size", R"({"rid":1})"), R"(err "There is no image resource 1.")");
  EXPECT_EQ(call("resources|close", R"({"rid":1})"), R"(err "There is no resource 1.")");
  // The size is judged before the byte count: 65,536 by 1 with no bytes at all is answered with
  // the size error. A width of 4,294,967,296 is 2 to the power of 32 and already fails as an
  // argument. With 20,000 a side each length is allowed, but the product of 400,000,000 pixels is
  // not.
  for (const Case& c : std::initializer_list<Case>{
           {"image|new", R"({"rgba":[1,2,3],"width":1,"height":1})",
            "err \"invalid args `rgba` for command `plugin:image|new`: expected four bytes for every pixel\""},
           {"image|new", R"({"rgba":[256,0,0,0],"width":1,"height":1})",
            "err \"invalid args `rgba` for command `plugin:image|new`: expected an array of bytes\""},
           {"image|new", R"({"rgba":[],"width":0,"height":1})",
            R"(err "The image size is outside 1 to 65,535 pixels a side and 100,000,000 pixels.")"},
           {"image|new", R"({"rgba":[],"width":65536,"height":1})",
            R"(err "The image size is outside 1 to 65,535 pixels a side and 100,000,000 pixels.")"},
           {"image|new", R"({"rgba":[],"width":4294967296,"height":1})",
            "err \"invalid args `width` for command `plugin:image|new`: the number is too large\""},
           {"image|new", R"({"rgba":[],"width":20000,"height":20000})",
            R"(err "The image size is outside 1 to 65,535 pixels a side and 100,000,000 pixels.")"},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.args;
  }
}

TEST_F(CorePlugins, EventListenersBelongToTheirWebView) {
  // Handler 7 is registered without a target and handler 8 for the window main; the replies 1 and
  // 2 are the ids needed to remove them.
  EXPECT_EQ(call("event|listen", R"({"event":"velloquin://progress","handler":7})"), "ok 1");
  EXPECT_EQ(call("event|listen", R"({"event":"velloquin://progress","handler":8,"target":{"kind":"window","label":"main"}})"),
            "ok 2");
  PageListeners& listeners = app_->handle().page_listeners();
  // Collects the handler numbers that an event with the given target would reach in the web view
  // main, in the order of delivery.
  const auto handlers = [&](const EventTarget& emitted) {
    std::vector<std::uint64_t> out;
    for (const auto& d : listeners.deliveries("main", "velloquin://progress", emitted)) out.push_back(d.handler);
    return out;
  };
  EXPECT_EQ(handlers(EventTarget::any()), (std::vector<std::uint64_t>{7, 8}));
  // A listener without a target hears an event meant for another window, while the one bound to
  // main does not.
  EXPECT_EQ(handlers(EventTarget{EventTarget::Kind::window, "other"}), (std::vector<std::uint64_t>{7}));
  // A listener for the window main also hears events for the webview window of that label, so the
  // kinds need not be equal.
  EXPECT_EQ(handlers(EventTarget{EventTarget::Kind::webview_window, "main"}), (std::vector<std::uint64_t>{7, 8}));
  // The listeners were registered by main, so another web view gets nothing even from an event for
  // everyone.
  EXPECT_TRUE(listeners.deliveries("other", "velloquin://progress", EventTarget::any()).empty());
  // The id 1 is the reply of the first listen, not its handler number 7.
  EXPECT_EQ(call("event|unlisten", R"({"event":"velloquin://progress","eventId":1})"), "ok null");
  EXPECT_EQ(handlers(EventTarget::any()), (std::vector<std::uint64_t>{8}));
  // A name with a space and an empty name fail alike. A target of kind window needs a label, and
  // an unknown kind is refused by name, not treated as everyone.
  for (const Case& c : std::initializer_list<Case>{
           {"event|listen", R"({"event":"bad name","handler":1})",
            "err \"invalid args `event` for command `plugin:event|listen`: an event name holds only letters, digits "
            "and the characters -, /, : and _, and is not empty\""},
           {"event|listen", R"({"event":"","handler":1})",
            "err \"invalid args `event` for command `plugin:event|listen`: an event name holds only letters, digits "
            "and the characters -, /, : and _, and is not empty\""},
           {"event|listen", R"({"event":"e"})",
            "err \"invalid args `handler` for command `plugin:event|listen`: missing required key handler\""},
           {"event|listen", R"({"event":"e","handler":1,"target":{"kind":"window"}})",
            "err \"invalid args `target` for command `plugin:event|listen`: this kind of target needs a label\""},
           {"event|emit_to", R"({"event":"e"})",
            "err \"invalid args `target` for command `plugin:event|emit_to`: missing required key target\""},
           {"event|emit_to", R"({"event":"e","target":{"kind":"planet","label":"x"}})",
            "err \"invalid args `target` for command `plugin:event|emit_to`: unknown target kind planet\""},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.args;
  }
}

TEST_F(CorePlugins, TheApplicationsListenersHearWhatIsEmittedToTheApplication) {
  // Unlike event|listen without a target, this command binds the listener to the application
  // itself, which the deliveries below bring out.
  EXPECT_EQ(call("app|register_listener", R"({"event":"back","handler":5})"), "ok 1");
  EXPECT_EQ(call("app|register_listener", R"({"event":"back","handler":6})"), "ok 2");
  PageListeners& listeners = app_->handle().page_listeners();
  const auto handlers = [&](const EventTarget& emitted) {
    std::vector<std::uint64_t> out;
    for (const auto& d : listeners.deliveries("main", "back", emitted)) out.push_back(d.handler);
    return out;
  };
  EXPECT_EQ(handlers(EventTarget{EventTarget::Kind::app, {}}), (std::vector<std::uint64_t>{5, 6}));
  // An event for the window main passes these listeners by, although main registered them; only
  // the application or everyone as the target reaches them.
  EXPECT_EQ(handlers(EventTarget{EventTarget::Kind::window, "main"}), (std::vector<std::uint64_t>{}));
  EXPECT_EQ(handlers(EventTarget::any()), (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(call("app|remove_listener", R"({"event":"back","id":1})"), "ok null");
  // Removing the same listener twice succeeds both times, unlike closing a resource twice.
  EXPECT_EQ(call("app|remove_listener", R"({"event":"back","id":1})"), "ok null");
  EXPECT_EQ(handlers(EventTarget{EventTarget::Kind::app, {}}), (std::vector<std::uint64_t>{6}));
  // The handler 9007199254740992 is 2 to the power of 53, one above the largest integer that
  // JavaScript counts as safe, and is refused as too large.
  for (const Case& c : std::initializer_list<Case>{
           {"app|register_listener", R"({"event":"back"})",
            "err \"invalid args `handler` for command `plugin:app|register_listener`: missing required key handler\""},
           {"app|register_listener", R"({"event":"a b","handler":1})",
            "err \"invalid args `event` for command `plugin:app|register_listener`: an event name holds only letters, "
            "digits and the characters -, /, : and _, and is not empty\""},
           {"app|register_listener", R"({"event":"back","handler":9007199254740992})",
            "err \"invalid args `handler` for command `plugin:app|register_listener`: the number is too large\""},
           {"app|remove_listener", R"({"event":"back"})",
            "err \"invalid args `id` for command `plugin:app|remove_listener`: missing required key id\""},
       }) {
    EXPECT_EQ(call(c.command, c.args), c.reply) << c.args;
  }
}

TEST_F(CorePlugins, EmitReachesTheApplicationsListenersWithItsTarget) {
  std::mutex mutex;
  std::vector<std::string> heard;
  // The listener writes to locals of this test through references, so nothing may be emitted once
  // the test body has ended. Each entry joins the event, its payload and the target's label.
  app_->handle().listen_targeted([&](const EventTarget& target, std::string_view event, std::string_view payload) {
    std::lock_guard lock(mutex);
    heard.push_back(std::string(event) + " " + std::string(payload) + " " + target.label);
    return EmitResult{};
  });
  EXPECT_EQ(call("event|emit", R"({"event":"page:ready","payload":{"b":[1,2],"a":null}})"), "ok null");
  EXPECT_EQ(call("event|emit", R"({"event":"page:bare"})"), "ok null");
  EXPECT_EQ(call("event|emit_to", R"({"event":"page:to","target":{"kind":"webview","label":"main"},"payload":3})"),
            "ok null");
  // The payload comes with its keys sorted, and a missing one is heard as null. The first two
  // entries end in a space because an event for everyone has an empty label.
  EXPECT_EQ(heard, (std::vector<std::string>{R"(page:ready {"a":null,"b":[1,2]} )", "page:bare null ",
                                             "page:to 3 main"}));
}

}  // namespace
}  // namespace velloquin::framework::web
