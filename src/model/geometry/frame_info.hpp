#pragma once

#include <cstdint>
#include <string>

namespace velloquin::model {

// One frame of the working set, as import and extraction produce it and the interface sends it back.
struct FrameInfo {
  std::uint64_t index{};
  std::string path{};
  std::string thumbnailPath{};
  double timestampSeconds{};
  bool included{};
  std::uint32_t width{};
  std::uint32_t height{};

  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

}  // namespace velloquin::model
