/*
 * Builds the filter, file names and argument list for FFmpeg without running anything. The output
 * pattern and extracted_frame_file_name must keep the same prefix, six-digit padding and suffix,
 * or the names computed here would no longer match the files written.
 */
#include "media/extraction_command_line.hpp"

#include <fmt/format.h>

namespace velloquin::media {

std::string build_frame_select_filter(const model::ExtractionRequest& request) {
  // The backslash keeps FFmpeg from reading the comma as the start of another filter; an everyNth
  // of 3 keeps frames 0, 3, 6.
  std::string filter = fmt::format("select=not(mod(n\\,{}))", request.everyNth);
  // At 30 fps with every 2nd frame, 15 remain: a target of 10 adds the fps filter, but 20 does
  // not, since it would duplicate frames.
  if (request.targetFps && request.sourceFps / request.everyNth > *request.targetFps) {
    filter += fmt::format(",fps={:.6f}", *request.targetFps);
  }
  return filter;
}

std::string extraction_output_pattern(const std::filesystem::path& frames_folder) {
  std::string pattern;
  for (const char c : frames_folder.native()) {
    if (c == '%') pattern.push_back('%');
    pattern.push_back(c);
  }
  if (!pattern.empty() && pattern.back() != '/') pattern.push_back('/');
  pattern += "frame_%06d.png";
  return pattern;
}

std::string extracted_frame_file_name(std::uint64_t number) { return fmt::format("frame_{:06}.png", number); }

std::vector<std::string> ffmpeg_extraction_arguments(const model::ExtractionRequest& request,
                                                     const std::filesystem::path& canonical_source,
                                                     const std::string& output_pattern) {
  // Placed after the input, -t limits the output's duration, so 10 to 25 seconds is passed as
  // 15.000000.
  return {"-hide_banner",
          "-loglevel",
          "error",
          "-nostdin",
          "-y",
          "-ss",
          fmt::format("{:.6f}", request.startSeconds),
          "-i",
          canonical_source.native(),
          "-t",
          fmt::format("{:.6f}", request.endSeconds - request.startSeconds),
          "-vf",
          build_frame_select_filter(request),
          "-vsync",
          "vfr",
          "-progress",
          "pipe:1",
          output_pattern};
}

}  // namespace velloquin::media
