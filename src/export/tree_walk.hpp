#pragma once

#include <filesystem>
#include <functional>

#include "error/app_error.hpp"
#include "platform/file_metadata.hpp"

namespace velloquin::export_ {

// What walk_tree reports. Paths below the root are given relative to it ("" for the root).
struct TreeVisitor {
  // A folder, before its entries.
  std::function<Status(const std::filesystem::path& relative)> enter_folder;
  // A folder, after its entries.
  std::function<Status(const std::filesystem::path& relative)> leave_folder;
  // Anything that is not a folder, with its metadata (links followed).
  std::function<Status(const std::filesystem::path& path, const std::filesystem::path& relative,
                       const platform::FileStatus& status)>
      file;
};

// Visits what `root` names, links followed: a file alone, or a folder and everything below it,
// depth first, each folder's entries in listing order. A link that leads back into a folder
// being walked would repeat forever; it ends the walk with ELOOP instead. The walk keeps its
// place on the heap, so depth is bounded by path length, not by the thread's stack. Every
// file-system failure, and the first error of a visitor, ends it; file-system failures come
// through filesystem_error.
Status walk_tree(const std::filesystem::path& root, const TreeVisitor& visitor);

}  // namespace velloquin::export_
