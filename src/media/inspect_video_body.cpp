/*
 * Refuses unsuitable files before FFprobe is started: validation turns the caller's text into a
 * canonical path, and both the extension test and the probe then work on that path.
 */
#include "media/inspect_video_body.hpp"

#include "limits/source_file.hpp"
#include "limits/extension.hpp"
#include "media/video_probe.hpp"

namespace velloquin::media {

Result<model::VideoInfo> inspect_video_body(std::string_view path) {
  auto source = limits::validate_source_file(path);
  if (!source) return fail(std::move(source.error()));
  if (!limits::is_supported_video_extension(*source)) {
    return fail(
        error::new_app_error(ErrorCode::unsupported_media, "The selected file is not a supported video."));
  }
  return probe_video(*source);
}

}  // namespace velloquin::media
