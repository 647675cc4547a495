/*
 * Gathers one report from both tool probes and the workspace root; the probes hand back plain
 * statuses, not Results, so neither can end the function early, while a root that cannot be
 * resolved discards both statuses already gathered.
 */
#include "media/health_check_body.hpp"

#include <string>

#include "config/identity.hpp"
#include "media/tool_probe.hpp"
#include "text/lossy_utf8.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::media {

Result<model::HealthReport> health_check_body() {
  model::ToolStatus ffmpeg = probe_tool_version("ffmpeg");
  model::ToolStatus ffprobe = probe_tool_version("ffprobe");
  auto root = workspace::workspace_root();
  if (!root) return fail(std::move(root.error()));
  return model::HealthReport{.ffmpeg = std::move(ffmpeg),
                             .ffprobe = std::move(ffprobe),
                             .workspaceRoot = text::lossy_path_text(*root),
                             .appVersion = std::string(config::kVersion)};
}

}  // namespace velloquin::media
