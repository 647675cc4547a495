#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "framework/core/invoke_call.hpp"
#include "json/value.hpp"

namespace velloquin::framework::web {

// The largest whole number that the page's numbers hold exactly: the bound of the numbers
// the page makes up itself (its handler numbers).
inline constexpr std::uint64_t kLargestPageNumber = (std::uint64_t{1} << 53) - 1;

// Reads the arguments of a framework command: one JSON object whose members are looked up
// by key. Every failure is the plain text "invalid args `<key>` for command `<command>`:
// <reason>", which the command answers as its error.
class PluginArgs {
 public:
  PluginArgs(const InvokeCall& call);

  // Whether the payload is an object at all (anything else has no members to find).
  std::optional<std::string> not_an_object() const;

  const json::Value* find(std::string_view key) const;

  std::expected<std::string, std::string> text(std::string_view key) const;
  std::expected<std::optional<std::string>, std::string> optional_text(std::string_view key) const;
  std::expected<bool, std::string> flag(std::string_view key, bool fallback) const;
  std::expected<std::uint64_t, std::string> unsigned_number(std::string_view key, std::uint64_t max) const;
  std::expected<double, std::string> number(std::string_view key) const;
  // A text that may name an event (see is_valid_event_name).
  std::expected<std::string, std::string> event_name(std::string_view key) const;
  // A present member, of any kind.
  std::expected<const json::Value*, std::string> value(std::string_view key) const;

  std::string fault(std::string_view key, std::string_view reason) const;

 private:
  const std::string& command_;
  const json::Object* object_ = nullptr;
};

// Answers a call with a compact JSON text, or with a plain-text error.
void answer(const InvokeCall& call, const std::expected<std::string, std::string>& result);

}  // namespace velloquin::framework::web
