#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "model/project/project_results.hpp"

// The projects most recently loaded or saved, newest first, kept in one small file in the
// user's roaming application-data folder so that the interface can offer them again after
// a restart.
namespace velloquin::project {

inline constexpr std::size_t kMaxRecentProjects = 10;
// A file larger than this was not written by us and reads as an empty list. Ten paths
// with every byte escaped stay far below it.
inline constexpr std::size_t kRecentProjectsFileLimit = 1'048'576;

// "recent-projects.json" in the folder "com.dorva.velloquin.project" of the roaming
// folder, or internal "The Windows configuration directory could not be resolved." when
// there is none. The folder is not created here.
Result<std::filesystem::path> recent_projects_path();

// The stored list; never fails. A file that is missing, unreadable, not a regular file,
// larger than kRecentProjectsFileLimit or not exactly one JSON array of texts reads as
// an empty list. It is read without blocking, so this is safe on the main thread.
std::vector<std::string> read_recent_projects(const std::filesystem::path& file);

// Removes, in place and keeping the order, every entry whose normalized_path_key is `key`.
void drop_recent_project_duplicates(std::vector<std::string>& entries, std::string_view key);

// Puts the project (a canonical path) at the head of the list: entries of the same key
// dropped, at most kMaxRecentProjects kept, the file replaced through
// write_file_atomically (its error is returned). Records within this process run one at
// a time, so two that run together both keep their entry.
Status record_recent_project(const std::filesystem::path& project);

// One stored entry as the interface lists it: the text as stored, its name, and whether
// it names no existing regular file (links followed).
model::RecentProject describe_recent_project(const std::string& entry);

// The command list_recent_projects: the first kMaxRecentProjects entries, in stored
// order, missing ones included. Nothing is written.
Result<std::vector<model::RecentProject>> list_recent_projects_body();

// The command clear_recent_projects: deletes the file when something stands at its path
// (a folder there fails with filesystem_error); nothing there is no error. The folder stays.
Status clear_recent_projects_body();

}  // namespace velloquin::project
