#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"
#include "model/probe/probe_result.hpp"
#include "model/results/video_info.hpp"
#include "process_supervisor/process_run.hpp"

namespace velloquin::media {

inline constexpr std::string_view kFfprobeMissingMessage =
    "FFprobe was not found. Install FFmpeg and restart Velloquin.";

// Asks FFprobe ("-v error -print_format json -show_streams -show_format <path>") for the video's
// streams and container and derives its VideoInfo. The path must already have passed
// validate_source_file (it is the canonical path it answers). The report is captured up to 4 MiB;
// every failure is inspection_failed, except a tool that cannot be started (ffprobe_missing) and a
// report without a video stream (unsupported_media).
Result<model::VideoInfo> probe_video(
    const std::filesystem::path& path,
    const process_supervisor::ProcessRunOptions& options = process_supervisor::kStandardRunOptions);

// The VideoInfo of the report's first stream whose codec_type is exactly "video":
// - durationSeconds: the stream's duration text if it has one, else the format's; 0 when that text
//   is not a finite decimal number (the format's is not tried then) or neither is there;
// - width, height: the stream's, 0 when absent;
// - frameRateLabel: avg_frame_rate if present (even "0/0"), else r_frame_rate, else "0/1";
//   frameRate: parse_rate_ratio of the label;
// - estimatedFrameCount: nb_frames when it is an unsigned 64-bit decimal; else, when duration and
//   rate are both above 0, their product rounded half away from zero (saturating); else absent;
// - codec: codec_name, or "unknown".
// No video stream: unsupported_media "The selected file has no video stream.".
Result<model::VideoInfo> video_info_from_probe_result(const model::ProbeResult& report);

// "num/den" as a number: the numerator (0 when it does not parse) over the denominator (1 when
// absent or not parsing; a third piece is ignored); 0 for a zero denominator and for a result that
// is not finite.
double parse_rate_ratio(std::string_view text);

}  // namespace velloquin::media
