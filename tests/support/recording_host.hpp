#pragma once

// Test support: the automation host as a session whose every line is kept, so that a test can send
// calls one at a time, wait for any reply, and look at the events in the order they were sent.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/value.hpp"
#include "support/automation_session.hpp"

namespace velloquin::commands::testing {

class RecordingHost {
 public:
  // `environment` ("NAME=value" each) is the host's besides this process's own.
  explicit RecordingHost(const std::filesystem::path& folder,
                         const std::vector<std::string>& environment = {})
      : session_((folder / "host-stderr.txt").string(), environment) {
    EXPECT_TRUE(session_.started());
  }

  void call(int id, const std::string& cmd, const std::string& args) {
    EXPECT_TRUE(
        session_.send("{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}"));
  }

  // The reply line of call `id`, reading on as far as needed; empty when it never came.
  std::string reply_line(int id) {
    while (!replies_.contains(id)) {
      if (!read_one()) return {};
    }
    return replies_[id];
  }

  // The reply's "ok" value; fails the test on an error reply.
  json::Value ok(int id) {
    const std::string line = reply_line(id);
    auto value = json::parse_value(line);
    const bool answered = value.has_value() && value->is_object() && value->as_object().contains("ok");
    EXPECT_TRUE(answered) << line;
    return answered ? value->as_object().at("ok") : json::Value();
  }

  std::string reply_of(int id, const std::string& key, const std::string& value) {
    return "{\"id\":" + std::to_string(id) + ",\"" + key + "\":" + value + "}";
  }

  // Reads until the next event line and gives its payload.
  std::optional<json::Value> next_event() {
    const std::size_t seen = events_.size();
    while (events_.size() == seen) {
      if (!read_one()) return std::nullopt;
    }
    return events_.back().second;
  }

  // Every line in the order the host wrote it.
  const std::vector<std::string>& lines() const { return lines_; }
  const std::vector<std::pair<std::string, json::Value>>& events() const { return events_; }

  AutomationSession& session() { return session_; }

 private:
  bool read_one() {
    std::optional<std::string> line = session_.read_line();
    if (!line) return false;
    lines_.push_back(*line);
    auto value = json::parse_value(*line);
    EXPECT_TRUE(value.has_value()) << *line;
    if (!value) return true;
    const json::Object& object = value->as_object();
    if (object.contains("event")) {
      events_.emplace_back(object.at("event").as_string(), object.at("payload"));
    } else {
      replies_[static_cast<int>(object.at("id").as_number().u)] = *line;
    }
    return true;
  }

  AutomationSession session_;
  std::vector<std::string> lines_;
  std::map<int, std::string> replies_;
  std::vector<std::pair<std::string, json::Value>> events_;
};

}  // namespace velloquin::commands::testing
