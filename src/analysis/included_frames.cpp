/*
 * Filters a frame list into pointers, so the caller's frames must outlive the result and stay
 * where they are.
 */
#include "analysis/included_frames.hpp"

namespace velloquin::analysis {

std::vector<const model::FrameInfo*> collect_included_frames(std::span<const model::FrameInfo> frames) {
  std::vector<const model::FrameInfo*> included;
  for (const model::FrameInfo& frame : frames) {
    if (frame.included) included.push_back(&frame);
  }
  return included;
}

}  // namespace velloquin::analysis
