#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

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

template <>
struct RecordTraits<VideoInfo> {
  static constexpr std::string_view name = "VideoInfo";
  static constexpr auto fields = std::make_tuple(
      engine::field("durationSeconds", &VideoInfo::durationSeconds),
      engine::field("width", &VideoInfo::width), engine::field("height", &VideoInfo::height),
      engine::field("frameRate", &VideoInfo::frameRate),
      engine::field("frameRateLabel", &VideoInfo::frameRateLabel), engine::field("codec", &VideoInfo::codec),
      engine::field("estimatedFrameCount", &VideoInfo::estimatedFrameCount));
};

}  // namespace velloquin::model
