#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "json/value.hpp"
#include "model/engine/tree_reader.hpp"

namespace velloquin::model {

// A binding failure is not an AppError: the command answers with this text as a
// JSON string and nothing else happens.
using BindResult = std::expected<void, std::string>;

template <class T>
using Bound = std::expected<T, std::string>;

// "invalid args `<key>` for command `<name>`: <reason>"
std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason);

// Finds the member `key` of a parsed payload. `payload` is null when the call
// carried raw bytes. Fails with the whole reply text.
std::expected<const json::Value*, std::string> argument_member(std::string_view command, std::string_view key,
                                                               const json::Value* payload);

// Takes one argument (a record or a text) out of a command's payload.
template <class T>
Bound<T> bind_argument(std::string_view command, std::string_view key, const json::Value* payload) {
  auto member = argument_member(command, key, payload);
  if (!member) return std::unexpected(std::move(member.error()));
  auto value = engine::from_value<T>(**member);
  if (!value) return std::unexpected(invalid_args(command, key, value.error()));
  return value;
}

}  // namespace velloquin::model
