/*
 * Reads a command's arguments by key and words each failure in one common form. The typed readers
 * rest on `find` where a key may be left out and on `value` where it is required; they return
 * errors as text, which a handler passes to `answer`. The reader points into the call's payload,
 * so the call must outlive it and the pointers it gives out.
 */
#include "framework/web/plugin_args.hpp"

#include <cmath>
#include <variant>

#include "framework/core/page_listeners.hpp"

namespace velloquin::framework::web {

// Raw bytes, or JSON that is not an object, leave no object to read: required keys are then
// reported missing and optional ones count as absent.
PluginArgs::PluginArgs(const InvokeCall& call) : command_(call.command) {
  if (const auto* tree = std::get_if<json::Value>(&call.payload); tree != nullptr && tree->is_object())
    object_ = &tree->as_object();
}

std::string PluginArgs::fault(std::string_view key, std::string_view reason) const {
  std::string text = "invalid args `";
  text += key;
  text += "` for command `";
  text += command_;
  text += "`: ";
  text += reason;
  return text;
}

// Lets a command name the wrong shape itself, rather than the first key it misses.
std::optional<std::string> PluginArgs::not_an_object() const {
  if (object_ != nullptr) return std::nullopt;
  return "invalid args for command `" + command_ + "`: the arguments must be a JSON object";
}

const json::Value* PluginArgs::find(std::string_view key) const {
  if (object_ == nullptr) return nullptr;
  const auto it = object_->find(key);
  // A null value counts as a missing key, so a page may send null for an argument it leaves out.
  return it == object_->end() || it->second.is_null() ? nullptr : &it->second;
}

std::expected<const json::Value*, std::string> PluginArgs::value(std::string_view key) const {
  const json::Value* v = find(key);
  if (v == nullptr) return std::unexpected(fault(key, "missing required key " + std::string(key)));
  return v;
}

std::expected<std::string, std::string> PluginArgs::text(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_string()) return std::unexpected(fault(key, "expected a string"));
  return (*v)->as_string();
}

// The outer result carries a wrong type, the inner optional an absent key; an empty string counts
// as present.
std::expected<std::optional<std::string>, std::string> PluginArgs::optional_text(std::string_view key) const {
  const json::Value* v = find(key);
  if (v == nullptr) return std::optional<std::string>();
  if (!v->is_string()) return std::unexpected(fault(key, "expected a string"));
  return std::optional<std::string>(v->as_string());
}

std::expected<std::string, std::string> PluginArgs::event_name(std::string_view key) const {
  auto name = text(key);
  if (!name) return name;
  if (!is_valid_event_name(*name))
    return std::unexpected(
        fault(key, "an event name holds only letters, digits and the characters -, /, : and _, and is not empty"));
  return name;
}

std::expected<bool, std::string> PluginArgs::flag(std::string_view key, bool fallback) const {
  const json::Value* v = find(key);
  if (v == nullptr) return fallback;
  // Nothing is converted: 0 or "true" is refused.
  if (!v->is_bool()) return std::unexpected(fault(key, "expected a boolean"));
  return v->as_bool();
}

std::expected<std::uint64_t, std::string> PluginArgs::unsigned_number(std::string_view key,
                                                                      std::uint64_t max) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_number() || (*v)->as_number().cls != json::NumberClass::unsigned_integer)
    return std::unexpected(fault(key, "expected an unsigned integer"));
  // The limit itself is allowed: with a maximum of 255, 255 passes and 256 does not.
  if ((*v)->as_number().u > max) return std::unexpected(fault(key, "the number is too large"));
  return (*v)->as_number().u;
}

// Takes integers as well as fractions. Integers beyond 2^53 may be rounded: 9007199254740993
// becomes 9007199254740992.
std::expected<double, std::string> PluginArgs::number(std::string_view key) const {
  auto v = value(key);
  if (!v) return std::unexpected(std::move(v.error()));
  if (!(*v)->is_number()) return std::unexpected(fault(key, "expected a number"));
  const json::Number& n = (*v)->as_number();
  switch (n.cls) {
    case json::NumberClass::unsigned_integer:
      return static_cast<double>(n.u);
    case json::NumberClass::signed_integer:
      return static_cast<double>(n.i);
    case json::NumberClass::floating:
      if (!std::isfinite(n.f)) return std::unexpected(fault(key, "expected a finite number"));
      return n.f;
  }
  // Reached only by a class outside the three above.
  return std::unexpected(fault(key, "expected a number"));
}

// A success is passed on as it is and must already be JSON text; an error is plain text and is
// wrapped as a JSON string here.
void answer(const InvokeCall& call, const std::expected<std::string, std::string>& result) {
  if (result) {
    call.reply.resolve(*result);
  } else {
    call.reply.reject(json::Value(result.error()));
  }
}

}  // namespace velloquin::framework::web
