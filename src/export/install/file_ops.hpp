#pragma once

#include <filesystem>
#include <functional>

#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"
#include "platform/rename_path.hpp"

namespace velloquin::export_ {

// The file-system steps the staged install and the staging removal take, each relative to an open
// folder, gathered so that tests can make any one of them fail (or the file system refuse to
// exchange). Production code uses default_file_ops().
struct FileOps {
  std::function<platform::IoStatus(const platform::DirectoryHandle& from_folder, const std::filesystem::path& from,
                                   const platform::DirectoryHandle& to_folder, const std::filesystem::path& to,
                                   platform::RenameTarget target)>
      rename;
  // Removes what `name` names in the folder without following links (remove_output_path);
  // nothing there is no failure.
  std::function<platform::IoStatus(const platform::DirectoryHandle& folder, const std::filesystem::path& name)>
      remove;
  // Flushes a folder's entries to the disk.
  std::function<platform::IoStatus(const platform::DirectoryHandle& folder)> sync_directory;
  // Removes the staging folder `name` in the folder (remove_staging_folder); nothing there is no failure.
  std::function<platform::IoStatus(const platform::DirectoryHandle& folder,
                                   const std::filesystem::path& name)>
      remove_staging;
};

const FileOps& default_file_ops();

// Removes a folder with everything in it, or a file, or a link (never what it points to: a
// user's link to a folder of their own keeps that folder's contents). When nothing is there,
// nothing is done and nothing is reported; a removal that failed but left nothing behind (another
// program removed the rest) is no failure either.
platform::IoStatus remove_output_path(const platform::DirectoryHandle& folder, const std::filesystem::path& name);

// Removes a staging folder as remove_output_path does, but its owner mark last and the folder right after
// it: killed at any step, the removal leaves a folder with its mark, which the next install into the
// folder recognises as abandoned and removes, or an empty one, which it removes at once.
platform::IoStatus remove_staging_folder(const platform::DirectoryHandle& folder,
                                         const std::filesystem::path& name);

}  // namespace velloquin::export_
