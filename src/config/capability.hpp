#pragma once

#include <string>
#include <vector>

namespace velloquin::config {

// A capability as the application declares it: which windows and web views (by label
// pattern) it is for, whether it covers the application's own content or remote pages,
// and the permissions it grants, by identifier ("<manifest>:<permission or set>").
struct Capability {
  std::string identifier;
  std::string description;
  std::vector<std::string> windows;
  std::vector<std::string> webviews;
  bool local = true;
  std::vector<std::string> permissions;

  friend bool operator==(const Capability&, const Capability&) = default;
};

}  // namespace velloquin::config
