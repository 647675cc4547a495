#pragma once

#include <span>
#include <vector>

#include "error/app_error.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/project/project_snapshot.hpp"

namespace velloquin::model {

// Maps a saved selection onto freshly produced frames, when a batch job has
// re-extracted a video or re-imported an image sequence. Each identity takes the
// first frame whose index equals its ordinal (the saved time plays no part in the
// search) and becomes that frame with the saved time and `included` set; the list
// follows the selection's order. An ordinal that no frame carries fails with
// metadata_mismatch "A selected frame was not produced by the current source.".
// Time and memory are linear in the number of frames and identities.
Result<std::vector<FrameInfo>> match_selected_frames(std::span<const SelectedFrameIdentity> selection,
                                                     std::span<const FrameInfo> frames);

}  // namespace velloquin::model
