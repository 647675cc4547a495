#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace velloquin::state {

// Hash and equality that let maps keyed by text be searched with a std::string_view,
// without building a std::string for every lookup.
struct StringKeyHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using StringKeyEqual = std::equal_to<>;

}  // namespace velloquin::state
