/*
 * Indexes the frames in a hash map, then walks the selection once and builds one output frame per
 * identity, stopping at the first ordinal that has no match.
 */
#include "model/project/match_selected_frames.hpp"

#include <cstdint>
#include <unordered_map>

namespace velloquin::model {

Result<std::vector<FrameInfo>> match_selected_frames(std::span<const SelectedFrameIdentity> selection,
                                                     std::span<const FrameInfo> frames) {
  std::vector<FrameInfo> matched;
  if (selection.empty()) return matched;
  // The first frame of each index wins, as a scan from the start would find it.
  std::unordered_map<std::uint64_t, const FrameInfo*> by_index;
  by_index.reserve(frames.size());
  // try_emplace leaves an existing key alone: with indexes 4, 7, 4 the map keeps the frame at
  // position 0 for 4.
  for (const FrameInfo& frame : frames) by_index.try_emplace(frame.index, &frame);

  matched.reserve(selection.size());
  for (const SelectedFrameIdentity& identity : selection) {
    const auto found = by_index.find(identity.ordinal);
    if (found == by_index.end()) {
      return fail(error::new_app_error(ErrorCode::metadata_mismatch,
                                       "A selected frame was not produced by the current source."));
    }
    const FrameInfo& frame = *found->second;
    // An ordinal selected twice gives two frames, each with its own saved time.
    matched.push_back(FrameInfo{identity.ordinal, frame.path, frame.thumbnailPath, identity.timestampSeconds,
                                true, frame.width, frame.height});
  }
  return matched;
}

}  // namespace velloquin::model
