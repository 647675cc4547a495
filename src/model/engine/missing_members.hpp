#pragma once

#include <bitset>
#include <expected>
#include <string>
#include <type_traits>

#include "model/engine/descriptor.hpp"
#include "model/engine/messages.hpp"

namespace velloquin::model::engine {

// Fills every member that was not met: optional ones stay absent, defaulted ones
// take their default, and the first required one fails.
template <Record T>
std::expected<void, std::string> finish_missing_members(const std::bitset<64>& seen, T& out) {
  std::size_t index = 0;
  std::string failure;
  for_each_field<T>([&](const auto& f) {
    using M = typename std::remove_cvref_t<decltype(f)>::member_type;
    bool ok = true;
    if (!seen.test(index)) {
      if constexpr (kIsOptional<M>) {
        (out.*(f.pointer)).reset();
      } else {
        if (f.defaulted()) {
          out.*(f.pointer) = M{};
        } else {
          failure = missing_field(f.key);
          ok = false;
        }
      }
    }
    ++index;
    return ok;
  });
  if (!failure.empty()) return std::unexpected(std::move(failure));
  return {};
}

}  // namespace velloquin::model::engine
