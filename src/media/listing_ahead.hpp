#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "media/frame_listing.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {

// The listing of an extraction's frames, done while FFmpeg still works: FFmpeg writes
// "frame_000001.png", "frame_000002.png", ... one after another, each closed before the next is
// opened, so a frame is finished once the next one has appeared. Each finished frame gets its
// thumbnail and its size (list_frame, at the position its number gives) on threads of its own,
// while FFmpeg writes the later frames; the listing after FFmpeg's exit then only has the last
// frames left, and takes the rest as they were prepared (collect_extracted_frames).
//
// Nothing of this is seen by the extraction's caller: it sends no event, reports no error (a frame
// whose work fails is left for the listing, which meets the failure in its own order), writes
// only into the thumbnails folder, and stops before the extraction goes on, so that a failed or
// cancelled extraction removes every thumbnail it made. At most `planned` frames are listed ahead,
// and the decoded frames it holds stay within the listing's image budget.
//
// The work on a frame looks at `cancel` (and, once abandon() is called, at that) between bands of
// rows, so that a cancelled extraction is not kept waiting for the frame at hand, whatever its size.
class ListingAhead {
 public:
  // Starts watching `frames_folder`, which FFmpeg is writing; `workers` threads make thumbnails (0:
  // one fewer than the usable cores, at least one).
  ListingAhead(std::filesystem::path frames_folder, std::uint64_t planned, std::size_t workers = 0,
               state::CancelFlag cancel = state::CancelFlag());
  ListingAhead(const ListingAhead&) = delete;
  ListingAhead& operator=(const ListingAhead&) = delete;
  // finish(), should the extraction end some other way.
  ~ListingAhead();

  // Takes no more frames, lets the ones at work finish, stops every thread and answers what was
  // prepared. Nothing more is written once it returns.
  PreparedFrames finish();

  // finish(), giving up the frames at work as well, for an extraction that will not list them.
  PreparedFrames abandon();

 private:
  struct Shared;
  std::unique_ptr<Shared> shared_;
};

}  // namespace velloquin::media
