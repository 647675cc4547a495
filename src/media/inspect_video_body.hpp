#pragma once

#include <string_view>

#include "error/app_error.hpp"
#include "model/results/video_info.hpp"

namespace velloquin::media {

// The body of inspect_video: checks the chosen file (validate_source_file), refuses one without a
// video extension (unsupported_media "The selected file is not a supported video.") before FFprobe
// runs, and probes the canonical path.
Result<model::VideoInfo> inspect_video_body(std::string_view path);

}  // namespace velloquin::media
