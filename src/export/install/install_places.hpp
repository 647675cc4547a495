#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "export/install/staging.hpp"
#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"

namespace velloquin::export_ {

// An entry of an install named inside an open folder, with its path for texts.
struct Place {
  const platform::DirectoryHandle* folder = nullptr;
  std::filesystem::path name;
  std::filesystem::path path;

  // Whether anything, a dangling link included, is at the place.
  bool occupied() const { return folder->status(name).has_value(); }
  bool holds_folder() const;
};

// The folders an install works in: the staging folder and the folder it lies in, as the caller
// holds them open, and any other folder that a path names, opened once here on first use.
class InstallFolders {
 public:
  explicit InstallFolders(const StagingDirectory& staging) : staging_(staging) {}
  InstallFolders(const InstallFolders&) = delete;
  InstallFolders& operator=(const InstallFolders&) = delete;

  platform::IoResult<Place> place(const std::filesystem::path& path);
  const StagingDirectory& staging() const { return staging_; }

 private:
  const StagingDirectory& staging_;
  std::vector<std::unique_ptr<platform::DirectoryHandle>> others_;
};

}  // namespace velloquin::export_
