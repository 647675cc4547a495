#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "model/requests/extraction_request.hpp"

// The FFmpeg command line of a frame extraction, shared by extract_frames and batch jobs.
namespace velloquin::media {

// The name FFmpeg is started by, left to the program search.
inline constexpr std::string_view kFfmpegProgram = "ffmpeg";

// "select=not(mod(n\,<everyNth>))", followed by ",fps=<targetFps with six decimals>" when a target
// rate is given and sourceFps / everyNth is strictly above it.
std::string build_frame_select_filter(const model::ExtractionRequest& request);

// The frames folder joined with "frame_%06d.png". FFmpeg reads every "%" of the pattern as the start
// of a number sequence, so each "%" of the folder is doubled: a folder named "50%d" stays itself.
std::string extraction_output_pattern(const std::filesystem::path& frames_folder);

// The name FFmpeg gives the `number`th frame it writes under that pattern, counted from 1:
// "frame_000001.png" for 1.
std::string extracted_frame_file_name(std::uint64_t number);

// Every argument after the program name, in FFmpeg's order: no banner, errors only, no reading of
// standard input, overwrite, seek to startSeconds before the input, the canonical source, the
// duration (both with six decimals), the frame filter, variable frame rate, progress lines on
// standard output, and the output pattern.
std::vector<std::string> ffmpeg_extraction_arguments(const model::ExtractionRequest& request,
                                                     const std::filesystem::path& canonical_source,
                                                     const std::string& output_pattern);

}  // namespace velloquin::media
