#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "framework/core/invoke_call.hpp"

namespace velloquin::commands {

enum class CommandMode : std::uint8_t {
  // Runs to its end on the dispatching thread before the dispatcher returns.
  inline_on_caller,
  // Started as a task on the runtime's worker pool; it answers the call itself.
  asynchronous,
};

struct CommandEntry {
  std::string_view name;
  CommandMode mode;
  void (*run)(framework::InvokeCall call);
};

// Every command name is 9 to 24 bytes long; anything else is refused by its length alone.
inline constexpr std::size_t kShortestCommandName = 9;
inline constexpr std::size_t kLongestCommandName = 24;

// The commands this build answers, shortest names first.
std::span<const CommandEntry> command_table() noexcept;

// The entry whose name equals `name` byte for byte, or null. One range test on the length
// and a few whole-name comparisons within that length's group; nothing is allocated.
const CommandEntry* find_command(std::string_view name) noexcept;

}  // namespace velloquin::commands
