#pragma once

#include <filesystem>

#include "error/app_error.hpp"

namespace velloquin::export_ {

// Copies a file, or a folder with everything below it (links followed), to the new path
// `destination`: a folder is created as a single new folder and each entry copied into it under
// its own name; every copied file is flushed to disk, and every created folder once its entries
// are in. The first failure (creating, listing, reading an entry, copying, flushing, or a link
// looping back into the tree) ends the copy through filesystem_error; what was copied before it
// stays for the caller's staging removal.
Status copy_tree_synced(const std::filesystem::path& source, const std::filesystem::path& destination);

}  // namespace velloquin::export_
