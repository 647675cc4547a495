#pragma once

// Test support: the outputs in a folder as whole trees, to compare what an export left with what it
// replaced, and to put a folder back as it was.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::testing {

inline constexpr const char* kFolderEntry = "<folder>";

// Every entry below a folder with its bytes (kFolderEntry for folders, "-> target" for links).
inline std::map<std::string, std::string> folder_tree(const std::filesystem::path& root) {
  std::map<std::string, std::string> out;
  if (!std::filesystem::exists(root)) return out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = std::filesystem::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      out[name] = "-> " + std::filesystem::read_symlink(entry.path()).string();
    } else {
      out[name] = entry.is_directory() ? kFolderEntry : read_text(entry.path());
    }
  }
  return out;
}

// One output of a folder's tree: the entry `name` and everything below it.
inline std::map<std::string, std::string> output_of(const std::map<std::string, std::string>& tree,
                                                    const std::string& name) {
  std::map<std::string, std::string> out;
  for (const auto& [path, content] : tree) {
    if (path == name || path.starts_with(name + "/")) out[path] = content;
  }
  return out;
}

// Makes `root` hold exactly `tree`.
inline void restore_tree(const std::filesystem::path& root, const std::map<std::string, std::string>& tree) {
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  for (const auto& [path, content] : tree) {
    // A map lists a folder before what it holds.
    const auto at = root / path;
    if (content == kFolderEntry) {
      std::filesystem::create_directories(at);
    } else {
      write_text(at, content);
    }
  }
}

}  // namespace velloquin::testing
