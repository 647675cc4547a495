#pragma once

#include <string>

#include "model/results/tool_status.hpp"

namespace velloquin::model {

// The result of health_check.
struct HealthReport {
  ToolStatus ffmpeg{};
  ToolStatus ffprobe{};
  // The managed workspace root as workspace_root returns it.
  std::string workspaceRoot{};
  std::string appVersion{};

  friend bool operator==(const HealthReport&, const HealthReport&) = default;
};

}  // namespace velloquin::model
