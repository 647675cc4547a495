#pragma once

// Test support: what the atomic writer may leave behind in a folder.

#include <filesystem>
#include <string>
#include <vector>

namespace velloquin::testing {

// The names in a folder that look like the writer's temporary files.
inline std::vector<std::string> temporaries(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".velloquin-") && name.ends_with(".tmp")) names.push_back(name);
  }
  return names;
}

}  // namespace velloquin::testing
