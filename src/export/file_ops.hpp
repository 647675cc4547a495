#pragma once

#include <filesystem>
#include <functional>

#include "platform/io_result.hpp"
#include "platform/rename.hpp"

namespace velloquin::export_ {

// The file-system steps the staged install and the staging removal take, gathered so that tests
// can make any one of them fail. Production code uses default_file_ops().
struct FileOps {
  std::function<platform::IoStatus(const std::filesystem::path& from, const std::filesystem::path& to,
                                   platform::RenameTarget target)>
      rename;
  // Removes what the path names without following links (remove_output_path); nothing there is
  // no failure.
  std::function<platform::IoStatus(const std::filesystem::path& path)> remove;
  // Flushes a folder's entries to the disk.
  std::function<platform::IoStatus(const std::filesystem::path& folder)> sync_directory;
};

const FileOps& default_file_ops();

// Removes a folder with everything in it, or a file, or a link (never what it points to: a
// user's link to a folder of their own keeps that folder's contents). When nothing is there,
// nothing is done and nothing is reported.
platform::IoStatus remove_output_path(const std::filesystem::path& path);

}  // namespace velloquin::export_
