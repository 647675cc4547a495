/*
 * Keeps the recent projects in a JSON file that is read and rewritten whole; no copy stays in
 * memory between calls. Recording and clearing share one mutex, while listing takes none and
 * relies on the file being replaced by a rename, so it reads the old list or the new one. An
 * unreadable file counts as an empty list, and the next record then starts afresh.
 */
#include "project/recent_projects.hpp"

#include <algorithm>
#include <mutex>

#include "error/filesystem_error.hpp"
#include "text/lossy_utf8.hpp"
#include "platform/file_metadata.hpp"
#include "platform/known_folders.hpp"
#include "platform/read_regular_file.hpp"
#include "platform/remove_tree.hpp"
#include "project/atomic_write.hpp"
#include "project/path_rules.hpp"

namespace velloquin::project {
namespace {

// Every change of the file is read, modify, write; two at once would both start from the
// same list and the later write would drop the earlier entry.
std::mutex& recent_file_lock() {
  // A local static is initialised exactly once even when threads arrive together, so they all lock
  // the same mutex.
  static std::mutex lock;
  return lock;
}

}  // namespace

Result<std::filesystem::path> recent_projects_path() {
  auto roaming = platform::roaming_app_data_folder();
  if (!roaming) {
    return fail(
        error::new_app_error(ErrorCode::internal, "The Windows configuration directory could not be resolved."));
  }
  return *roaming / "com.dorva.velloquin.project" / "recent-projects.json";
}

std::vector<std::string> read_recent_projects(const std::filesystem::path& file) {
  auto bytes = platform::read_regular_file(file, kRecentProjectsFileLimit, platform::Links::follow);
  // More bytes than the limit mean that the text may be cut short, so it is not parsed.
  if (!bytes || bytes->size() > kRecentProjectsFileLimit) return {};
  return model::recent_projects_from_text(*bytes);
}

void drop_recent_project_duplicates(std::vector<std::string>& entries, std::string_view key) {
  // Only the entry is normalised here; `key` must already be.
  std::erase_if(entries, [&](const std::string& entry) { return normalized_path_key(entry) == key; });
}

Status record_recent_project(const std::filesystem::path& project) {
  auto file = recent_projects_path();
  if (!file) return fail(std::move(file.error()));
  std::string text = text::lossy_path_text(project);
  // Held from the read until the new file is in place.
  std::lock_guard lock(recent_file_lock());
  std::vector<std::string> entries = read_recent_projects(*file);
  // Dropping before inserting moves a known project to the head: recording B into A, B, C gives B,
  // A, C. A new project on a full list of ten makes eleven, and the last one falls off.
  drop_recent_project_duplicates(entries, normalized_path_key(text));
  entries.insert(entries.begin(), std::move(text));
  if (entries.size() > kMaxRecentProjects) entries.resize(kMaxRecentProjects);
  return write_file_atomically(*file, model::json_string_list_pretty(entries));
}

model::RecentProject describe_recent_project(const std::string& entry) {
  return model::RecentProject{
      entry,
      model::recent_project_name(entry),
      !platform::is_regular_file(std::filesystem::path(entry), platform::Links::follow),
  };
}

Result<std::vector<model::RecentProject>> list_recent_projects_body() {
  auto file = recent_projects_path();
  if (!file) return fail(std::move(file.error()));
  std::vector<std::string> entries = read_recent_projects(*file);
  // Cut here as well, since a file written by something else may hold more entries.
  const std::size_t count = std::min(entries.size(), kMaxRecentProjects);
  std::vector<model::RecentProject> listed;
  listed.reserve(count);
  for (std::size_t i = 0; i < count; ++i) listed.push_back(describe_recent_project(entries[i]));
  return listed;
}

Status clear_recent_projects_body() {
  auto file = recent_projects_path();
  if (!file) return fail(std::move(file.error()));
  std::lock_guard lock(recent_file_lock());
  // Looks at the link itself, so a dangling one still counts as something to remove.
  if (!platform::file_status(*file, platform::Links::no_follow)) return {};
  if (auto removed = platform::remove_file(*file); !removed) return fail(filesystem_error(std::move(removed.error())));
  return {};
}

}  // namespace velloquin::project
