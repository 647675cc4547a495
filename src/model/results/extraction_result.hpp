#pragma once

#include <vector>

#include "model/geometry/frame_info.hpp"
#include "model/uint128.hpp"

namespace velloquin::model {

// The result of extract_frames.
struct ExtractionResult {
  // In listing order.
  std::vector<FrameInfo> frames{};
  // Whole milliseconds the extraction took.
  Uint128 elapsedMs{};

  friend bool operator==(const ExtractionResult&, const ExtractionResult&) = default;
};

}  // namespace velloquin::model
