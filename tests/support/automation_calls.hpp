#pragma once

// Test support: calls on a running automation host, one at a time, and their replies taken apart.

#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"
#include "support/automation_session.hpp"

namespace velloquin::commands::testing {

inline std::string json_quoted(std::string_view text) {
  std::string out;
  json::write_json_string(out, text);
  return out;
}

inline std::string call_line(int id, const std::string& cmd, const std::string& args) {
  return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"" + cmd + "\",\"args\":" + args + "}";
}

inline std::string compact(const json::Value& value) {
  json::Writer w;
  w.value(value);
  return w.take();
}

inline const json::Value& member(const json::Value& value, std::string_view key) {
  return value.as_object().find(key)->second;
}

// An error object as a reply writes it: "code", "detail" (null when absent), "message".
inline std::string error_json(const std::string& code, const std::optional<std::string>& detail,
                              const std::string& message) {
  json::Writer w;
  w.begin_object();
  w.member("code", code);
  w.member("detail", detail);
  w.member("message", message);
  w.end_object();
  return w.take();
}

// The members of a reply, parsed.
struct Reply {
  bool ok = false;
  json::Value value;
  std::string line;
  // The line after its id: "\"ok\":..." or "\"err\":...".
  std::string rest;
};

inline Reply parse_reply(const std::string& line) {
  auto value = json::parse_value(line);
  EXPECT_TRUE(value) << line;
  Reply reply;
  reply.line = line;
  reply.rest = line.substr(std::min(line.find(',') + 1, line.size()));
  if (!value) return reply;
  const auto& object = value->as_object();
  if (auto ok = object.find("ok"); ok != object.end()) {
    reply.ok = true;
    reply.value = ok->second;
  } else {
    reply.value = object.at("err");
  }
  return reply;
}

// The code of an error reply, "(ok)" for a value.
inline std::string error_code(const Reply& reply) {
  return reply.ok ? "(ok)" : member(reply.value, "code").as_string();
}

// Sends one call and waits for its reply, skipping the events and replies sent before it.
inline Reply call_and_wait(AutomationSession& session, int id, const std::string& cmd,
                           const std::string& args) {
  EXPECT_TRUE(session.send(call_line(id, cmd, args)));
  for (;;) {
    auto line = session.read_line();
    EXPECT_TRUE(line) << cmd;
    if (!line) return {};
    if (line->rfind("{\"id\":" + std::to_string(id) + ",", 0) == 0) return parse_reply(*line);
  }
}

}  // namespace velloquin::commands::testing
