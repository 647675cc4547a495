#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velloquin::model {

// What inspection reports of a video: the result of inspect_video and the info of a video source.
struct VideoInfo {
  double durationSeconds{};
  std::uint32_t width{};
  std::uint32_t height{};
  double frameRate{};
  // The frame rate as the ratio text that the inspection reports.
  std::string frameRateLabel{};
  std::string codec{};
  // Absent when no frame count is known.
  std::optional<std::uint64_t> estimatedFrameCount{};

  friend bool operator==(const VideoInfo&, const VideoInfo&) = default;
};

}  // namespace velloquin::model
