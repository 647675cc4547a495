/*
 * Finds one command argument in a parsed payload and words the reply when it is not there; the
 * bind_argument template converts the found member and wraps a read error in the same invalid_args
 * text.
 */
#include "model/binding/bind_argument.hpp"

#include <fmt/format.h>

namespace velloquin::model {

std::string invalid_args(std::string_view command, std::string_view key, std::string_view reason) {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, command, reason);
}

// The returned pointer refers into `payload` and must not outlive it.
std::expected<const json::Value*, std::string> argument_member(std::string_view command, std::string_view key,
                                                               const json::Value* payload) {
  if (payload == nullptr) {
    return std::unexpected(invalid_args(
        command, key,
        fmt::format("command {} expected a value for key {} but the IPC call used a bytes payload", command,
                    key)));
  }
  // A payload that is not an object, such as an array, falls through to the missing-key reply.
  if (payload->is_object()) {
    const json::Object& object = payload->as_object();
    if (auto it = object.find(key); it != object.end()) return &it->second;
  }
  return std::unexpected(
      invalid_args(command, key, fmt::format("command {} missing required key {}", command, key)));
}

}  // namespace velloquin::model
