#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "platform/directory_handle.hpp"
#include "platform/threads/ordered_parallel.hpp"

namespace velloquin::export_ {

// Copies a file, or a folder with everything below it (links followed), to the new path
// `destination`: a folder is created as a single new folder and each entry copied into it under
// its own name; every copied file is flushed to disk, and every created folder once its entries
// are in. The first failure in listing order (creating, listing, reading an entry, copying,
// flushing, or a link looping back into the tree) ends the copy through filesystem_error; what was
// copied stays for the caller's staging removal.
//
// The folders are made while the tree is walked; the files, whose copying and flushing is most of
// the time, are copied on up to `limits` workers at once, and the folders flushed after them.
Status copy_tree_synced(const std::filesystem::path& source, const std::filesystem::path& destination,
                        platform::ParallelLimits limits = {});
// The same with the copy made at `name` inside an open folder, everything relative to it.
Status copy_tree_synced(const std::filesystem::path& source, const platform::DirectoryHandle& folder,
                        const std::filesystem::path& name, platform::ParallelLimits limits = {});

// copy_tree_synced for a tree whose files are all flushed to disk already and are not changed any
// more (the outputs an export staged): each file gets a second name in the new tree where the file
// system allows it (a hard link: nothing is written, so nothing needs flushing), and is copied and
// flushed where it does not. The folders are created and flushed as by copy_tree_synced, and a
// failure is the one the copy would meet.
Status share_tree_synced(const std::filesystem::path& source, const std::filesystem::path& destination,
                         platform::ParallelLimits limits = {});
// The same with the new tree made at `name` inside an open folder, everything relative to it.
Status share_tree_synced(const std::filesystem::path& source, const platform::DirectoryHandle& folder,
                         const std::filesystem::path& name, platform::ParallelLimits limits = {});

}  // namespace velloquin::export_
