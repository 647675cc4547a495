#include <iostream>

#include "config/velloquin_config.hpp"
#include "error/app_error_json.hpp"
#include "framework/core/application.hpp"
#include "framework/gtk/front_end.hpp"
#include "json/parse.hpp"
#include "workspace/remove_workspace.hpp"

using namespace velloquin;

int main() {
  auto config = config::velloquin_config();
  if (!config) {
    std::cerr << config.error() << '\n';
    return 101;
  }
  framework::Builder builder;
  builder.invoke_handler([](framework::InvokeCall call) {
    if (call.command == "cancel_job") {
      const auto& v = std::get<json::Value>(call.payload);
      if (!v.is_object() || !v.as_object().contains("jobId")) {
        call.reply.reject(json::Value("invalid args for command `cancel_job`: missing jobId"));
        return true;
      }
      call.reply.resolve("false");
      return true;
    }
    if (call.command == "cleanup_workspace") {
      const auto& v = std::get<json::Value>(call.payload);
      auto removed = workspace::remove_workspace(v.as_object().at("path").as_string());
      if (removed)
        call.reply.resolve("null");
      else
        call.reply.reject(error::app_error_to_json_value(removed.error()));
      return true;
    }
    return false;
  });
  builder.payload_parser([](std::string_view text) -> std::expected<json::Value, std::string> {
    auto v = json::parse_value(text);
    if (!v) return std::unexpected(v.error().text());
    return std::move(*v);
  });
  auto app = builder.build();
  if (!app) return 101;
  framework::gtk::GtkFrontEnd front_end;
  if (auto built = front_end.build(app->handle(), *config); !built) {
    std::cerr << "Velloquin failed to start: " << built.error() << '\n';
    return 101;
  }
  return app->run(front_end);
}
