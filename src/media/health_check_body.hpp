#pragma once

#include <string_view>

#include "error/app_error.hpp"
#include "model/results/health_report.hpp"

namespace velloquin::media {

// Probes FFmpeg, then FFprobe, then resolves (and creates) the workspace root. A missing or broken
// tool is reported inside the result; only the workspace root can fail the command.
Result<model::HealthReport> health_check_body();

}  // namespace velloquin::media
