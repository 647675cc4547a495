/*
 * Finds the handler for a command name through a table sorted by name length. At compile time the
 * table is checked and then cut into one index range per length, so a lookup goes from length to
 * range to a few name comparisons. The ranges are right only while the table stays sorted, which
 * the static assertion enforces when an entry is added. Everything is constant after compilation,
 * so lookups share no mutable state.
 */
#include "commands/command_table.hpp"

#include <array>

#include "commands/analyze_bounds_command.hpp"
#include "commands/batch_store_commands.hpp"
#include "commands/cancel_job.hpp"
#include "commands/cleanup_workspace_command.hpp"
#include "commands/export_frames_command.hpp"
#include "commands/extract_frames_command.hpp"
#include "commands/health_check_command.hpp"
#include "commands/import_media_command.hpp"
#include "commands/inspect_video_command.hpp"
#include "commands/load_project_command.hpp"
#include "commands/open_batch_output_command.hpp"
#include "commands/preflight_batch_command.hpp"
#include "commands/recent_projects_commands.hpp"
#include "commands/relink_project_command.hpp"
#include "commands/render_processed_preview_command.hpp"
#include "commands/run_batch_command.hpp"
#include "commands/sample_frame_pixel_command.hpp"
#include "commands/save_project_command.hpp"

namespace velloquin::commands {
namespace {

using enum CommandMode;

// Grouped by the length of the name in bytes, shortest first. A name not in this table is
// answered "Command <name> not found". The traits of the asynchronous wrappers are in
// async_command_traits.hpp.
constexpr CommandEntry kTable[] = {
    // 9
    {"run_batch", asynchronous, run_batch_command},
    // 10
    {"cancel_job", inline_on_caller, cancel_job_command},
    {"load_batch", asynchronous, load_batch_command},
    {"save_batch", asynchronous, save_batch_command},
    // 12
    {"health_check", asynchronous, health_check_command},
    {"import_media", asynchronous, import_media_command},
    {"load_project", asynchronous, load_project_command},
    {"save_project", asynchronous, save_project_command},
    // 13
    {"inspect_video", asynchronous, inspect_video_command},
    {"export_frames", asynchronous, export_frames_command},
    // 14
    {"extract_frames", asynchronous, extract_frames_command},
    {"analyze_bounds", asynchronous, analyze_bounds_command},
    {"relink_project", asynchronous, relink_project_command},
    // 15
    {"preflight_batch", asynchronous, preflight_batch_command},
    // 17
    {"cleanup_workspace", asynchronous, cleanup_workspace_command},
    {"open_batch_output", inline_on_caller, open_batch_output_command},
    // 18
    {"sample_frame_pixel", asynchronous, sample_frame_pixel_command},
    // 20
    {"list_recent_projects", inline_on_caller, list_recent_projects_command},
    // 21
    {"clear_recent_projects", inline_on_caller, clear_recent_projects_command},
    // 24
    {"render_processed_preview", asynchronous, render_processed_preview_command},
};

constexpr std::size_t kEntryCount = std::size(kTable);
// Both ends count: 24 - 9 + 1 = 16 groups, including lengths that no name has.
constexpr std::size_t kLengthCount = kLongestCommandName - kShortestCommandName + 1;

// Half-open range of table indices; begin equal to end means no name has that length.
struct Group {
  std::uint8_t begin = 0;
  std::uint8_t end = 0;
};

constexpr bool table_is_well_formed() {
  for (std::size_t i = 0; i < kEntryCount; ++i) {
    const std::size_t length = kTable[i].name.size();
    if (length < kShortestCommandName || length > kLongestCommandName) return false;
    // A shorter name after a longer one would stop the scan in make_groups, leaving it and the
    // entries behind it in no group.
    if (i > 0 && kTable[i - 1].name.size() > length) return false;
    for (std::size_t j = 0; j < i; ++j) {
      // find_command returns the first match, so a second entry with the same name could not be
      // reached.
      if (kTable[j].name == kTable[i].name) return false;
    }
  }
  // Group bounds are stored in 8 bits, and the last end can equal the entry count.
  return kEntryCount < 256;
}
static_assert(table_is_well_formed(), "names 9 to 24 bytes, each once, shortest first");

// Walks lengths and table together in one pass; `next` never moves back. Length 10 takes indices 1
// to 3, giving {1, 4}; length 11 has no names and gives {4, 4}; length 12 then starts at 4.
constexpr std::array<Group, kLengthCount> make_groups() {
  std::array<Group, kLengthCount> groups{};
  std::size_t next = 0;
  for (std::size_t length = kShortestCommandName; length <= kLongestCommandName; ++length) {
    Group& group = groups[length - kShortestCommandName];
    group.begin = static_cast<std::uint8_t>(next);
    while (next < kEntryCount && kTable[next].name.size() == length) ++next;
    group.end = static_cast<std::uint8_t>(next);
  }
  return groups;
}

constexpr std::array<Group, kLengthCount> kGroups = make_groups();

}  // namespace

std::span<const CommandEntry> command_table() noexcept {
  // The span views static storage, so it stays valid for the life of the program.
  return kTable;
}

const CommandEntry* find_command(std::string_view name) noexcept {
  // Must come before the subtraction below: a length under 9 would wrap around, and one over 24
  // would index past the last group.
  if (name.size() < kShortestCommandName || name.size() > kLongestCommandName) return nullptr;
  const Group group = kGroups[name.size() - kShortestCommandName];
  for (std::size_t i = group.begin; i < group.end; ++i) {
    if (kTable[i].name == name) return &kTable[i];
  }
  return nullptr;
}

}  // namespace velloquin::commands
