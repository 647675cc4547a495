/*
 * Holds the record for one frame together with the field table through which the engine reads,
 * writes and defaults it, so neither direction needs code of its own for this type.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// One frame of the working set, as import and extraction produce it and the interface sends it back.
struct FrameInfo {
  std::uint64_t index{};
  std::string path{};
  std::string thumbnailPath{};
  // The tree reader accepts whole numbers here too: 3 becomes 3.0.
  double timestampSeconds{};
  bool included{};
  std::uint32_t width{};
  std::uint32_t height{};

  friend bool operator==(const FrameInfo&, const FrameInfo&) = default;
};

template <>
struct RecordTraits<FrameInfo> {
  static constexpr std::string_view name = "FrameInfo";
  // Tuple order is part of the format: members are written in it, and an array is matched by it,
  // index first and height seventh.
  static constexpr auto fields =
      std::make_tuple(engine::field("index", &FrameInfo::index), engine::field("path", &FrameInfo::path),
                      engine::field("thumbnailPath", &FrameInfo::thumbnailPath),
                      engine::field("timestampSeconds", &FrameInfo::timestampSeconds),
                      engine::field("included", &FrameInfo::included),
                      engine::field("width", &FrameInfo::width), engine::field("height", &FrameInfo::height));
};

}  // namespace velloquin::model
