/*
 * Pairs the extracted frames with the time taken, and lists both in the field table that ties the
 * members to their JSON keys.
 */
#pragma once

#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/uint128.hpp"

namespace velloquin::model {

// The result of extract_frames.
struct ExtractionResult {
  // In listing order.
  std::vector<FrameInfo> frames{};
  // Whole milliseconds the extraction took.
  UInt128 elapsedMs{};

  friend bool operator==(const ExtractionResult&, const ExtractionResult&) = default;
};

template <>
struct RecordTraits<ExtractionResult> {
  static constexpr std::string_view name = "ExtractionResult";
  // In the positional form frames comes first and elapsedMs second; the key strings are part of
  // the JSON form, so renaming one changes it.
  static constexpr auto fields = std::make_tuple(engine::field("frames", &ExtractionResult::frames),
                                                 engine::field("elapsedMs", &ExtractionResult::elapsedMs));
};

}  // namespace velloquin::model
