#include "state/request_generation.hpp"

namespace velloquin::state {

void RequestGeneration::raise(std::uint64_t generation) noexcept {
  std::uint64_t seen = value_.load();
  // A failed exchange reloads `seen`, so a racing raise is never lost and never undone.
  while (seen < generation && !value_.compare_exchange_weak(seen, generation)) {
  }
}

std::uint64_t RequestGeneration::current() const noexcept {
  return value_.load();
}

}  // namespace velloquin::state
