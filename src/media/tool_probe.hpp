#pragma once

#include <string_view>

#include "model/results/tool_status.hpp"
#include "process_supervisor/process_run.hpp"

namespace velloquin::media {

// Runs the tool by its bare name with "-version" under supervision and sums up what happened. Never
// fails: a tool that cannot be started, stalls or fails is reported as unavailable with the reason.
// Only the arrival of the version line (the first non-blank standard-output line) counts as activity.
model::ToolStatus probe_tool_version(
    std::string_view name,
    const process_supervisor::ProcessRunOptions& options = process_supervisor::kStandardRunOptions);

}  // namespace velloquin::media
