#pragma once

// An application with the given framework commands, built with the real configuration and
// permissions, whose calls are made as the main window's own content and answered as text.

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "framework/core/application.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "lib/generated_context.hpp"
#include "support/watchdog.hpp"

namespace velloquin::framework::testing {

// "ok <json>" or "err <json>" for "plugin:<command>", called from the given origin.
inline std::string call_plugin(const AppHandle& handle, const std::string& command, const std::string& args,
                               CallOrigin origin = CallOrigin::local("main")) {
  std::mutex mutex;
  std::condition_variable done;
  std::optional<std::string> reply;
  handle.dispatch_message(std::move(origin), "plugin:" + command, args, [&](InvokeReply answer) {
    std::lock_guard lock(mutex);
    if (const auto* ok = std::get_if<OkReply>(&answer)) {
      reply = "ok " + ok->json_text;
    } else {
      reply = "err " + json::to_compact_json(std::get<ErrorReply>(answer).value);
    }
    done.notify_all();
  });
  std::unique_lock lock(mutex);
  EXPECT_TRUE(done.wait_for(lock, kHangLimit, [&] { return reply.has_value(); }));
  return reply.value_or("no reply");
}

// The real generated context and our JSON reader for the payloads: what every app built here needs.
inline void with_real_context(Builder& builder) {
  builder.context(lib::generated_context({}));
  builder.payload_parser([](std::string_view text) -> std::expected<json::Value, std::string> {
    auto value = json::parse_value(text);
    if (!value) return std::unexpected(value.error().text());
    return std::move(*value);
  });
}

class PluginApp {
 public:
  explicit PluginApp(PluginCommandTable commands) {
    Builder builder;
    with_real_context(builder);
    builder.plugin_commands(std::move(commands));
    auto built = builder.build();
    EXPECT_TRUE(built.has_value());
    if (built) app_.emplace(std::move(*built));
  }

  const AppHandle& handle() const { return app_->handle(); }

  // "ok <json>" or "err <json>" for "plugin:<command>".
  std::string call(const std::string& command, const std::string& args,
                   CallOrigin origin = CallOrigin::local("main")) const {
    return call_plugin(app_->handle(), command, args, std::move(origin));
  }

 private:
  std::optional<Application> app_;
};

}  // namespace velloquin::framework::testing
