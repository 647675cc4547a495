#pragma once

#include <optional>
#include <string>

namespace velloquin::model {

// One external tool (FFmpeg or FFprobe) in the health report.
struct ToolStatus {
  bool available{};
  std::optional<std::string> path{};
  std::optional<std::string> version{};
  std::optional<std::string> error{};

  friend bool operator==(const ToolStatus&, const ToolStatus&) = default;
};

}  // namespace velloquin::model
