#pragma once

#include <atomic>
#include <cstdint>

namespace velloquin::state {

// The newest generation announced by the requests of one command. Requests overtake one
// another: a request of generation g is current while the counter equals g, and superseded
// once a newer request has raised it above g. The counter never goes back.
//
// Shared through std::shared_ptr: the wrapper raises it, the body only reads it.
class RequestGeneration {
 public:
  RequestGeneration() = default;
  RequestGeneration(const RequestGeneration&) = delete;
  RequestGeneration& operator=(const RequestGeneration&) = delete;

  // Atomic maximum: a generation below the current value changes nothing.
  void raise(std::uint64_t generation) noexcept;
  std::uint64_t current() const noexcept;
  bool is_current(std::uint64_t generation) const noexcept { return current() == generation; }

 private:
  std::atomic<std::uint64_t> value_{0};
};

}  // namespace velloquin::state
