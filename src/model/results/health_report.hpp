/*
 * Gathers the status of two external tools, the workspace root and the application version into
 * one record, with the field table that gives each its JSON key.
 */
#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
#include "model/results/tool_status.hpp"

namespace velloquin::model {

// The result of health_check.
struct HealthReport {
  // Both tools use the same record type, so only the key and the position tell their entries
  // apart; swapping the two fields in the table would swap them in positional arrays.
  ToolStatus ffmpeg{};
  ToolStatus ffprobe{};
  // The managed workspace root as workspace_root returns it.
  std::string workspaceRoot{};
  std::string appVersion{};

  friend bool operator==(const HealthReport&, const HealthReport&) = default;
};

template <>
struct RecordTraits<HealthReport> {
  static constexpr std::string_view name = "HealthReport";
  static constexpr auto fields = std::make_tuple(engine::field("ffmpeg", &HealthReport::ffmpeg),
                                                 engine::field("ffprobe", &HealthReport::ffprobe),
                                                 engine::field("workspaceRoot", &HealthReport::workspaceRoot),
                                                 engine::field("appVersion", &HealthReport::appVersion));
};

}  // namespace velloquin::model
