#pragma once

// The window front end built on a virtual display for the tests of this folder: an application
// whose command handler records what the page sends, and the helpers that run the main loop
// until something has happened.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <filesystem>
#include <fstream>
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
#include "framework/core/opener.hpp"
#include "framework/gtk/front_end.hpp"
#include "framework/web/core_plugins.hpp"
#include "lib/generated_context.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"

namespace velloquin::framework::gtk {

constexpr std::chrono::seconds kWaitLimit{60};
constexpr const char* kApplicationBase = "http://localhost:1420/";
constexpr const char* kForeignBase = "http://127.0.0.1:1420/";

// Runs the main loop until the condition holds or the limit passes.
inline bool spin_until(const std::function<bool()>& condition) {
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
  std::vector<std::string> all(const std::string& command) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& [name, args] : calls_) {
      if (name == command) out.push_back(args);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> calls_;
};

class GtkFrontEndTest : public ::testing::Test {
 protected:
  // What a test changes of the configuration the window is built from.
  virtual void adjust(Context&) {}

  void SetUp() override {
    Builder builder;
    builder.context(lib::generated_context({}));
    builder.plugin_commands(web::portable_plugin_commands({}));
    builder.plugin_commands(front_end_.plugin_commands());
    builder.extension(shell_opener_extension(true));
    auto opened = opened_;
    builder.opener(Opener(OpenerBackend{.open =
                                            [opened](const std::string& target) -> OpenerResult {
                                              opened->add("open", target);
                                              return {};
                                            },
                                        .reveal = nullptr}));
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
    Context context;
    context.config = std::move(*config);
    context.config.security.csp.reset();
    adjust(context);
    auto shown = front_end_.build(app_->handle(), context);
    ASSERT_TRUE(shown.has_value()) << shown.error();
  }

  void TearDown() override {
    front_end_.close();
    spin_until([&] { return front_end_.window() == nullptr; });
  }

  static bool handle(Calls& calls, InvokeCall call) {
    // Raw bytes are recorded as a JSON object of their own: {"bytes": [...]}.
    std::string args;
    if (const auto* bytes = std::get_if<RawPayload>(&call.payload)) {
      args = "{\"bytes\":[";
      for (std::size_t i = 0; i < bytes->size(); ++i) args += (i == 0 ? "" : ",") + std::to_string((*bytes)[i]);
      args += "]}";
    } else {
      args = json::to_compact_json(std::get<json::Value>(call.payload));
    }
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
  std::shared_ptr<Calls> opened_ = std::make_shared<Calls>();
  std::optional<Application> app_;
  GtkFrontEnd front_end_;
};

// The first toplevel other than the main window that is of the given type, or null.
inline GtkWidget* other_toplevel(GType type) {
  GList* toplevels = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* item = toplevels; item != nullptr; item = item->next) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(item->data, type) && gtk_widget_get_visible(GTK_WIDGET(item->data)))
      found = GTK_WIDGET(item->data);
  }
  g_list_free(toplevels);
  return found;
}

}  // namespace velloquin::framework::gtk
