#pragma once

#include <span>
#include <vector>

#include "model/geometry/frame_info.hpp"

namespace velloquin::analysis {

// The frames whose `included` is true, in list order; empty when none is. The pointers refer into `frames`.
std::vector<const model::FrameInfo*> collect_included_frames(std::span<const model::FrameInfo> frames);

}  // namespace velloquin::analysis
