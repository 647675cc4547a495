#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "error/app_error.hpp"
#include "platform/directory_handle.hpp"

namespace velloquin::media {

// One frame found in a frames folder, in sorted position `index`, with the thumbnail made
// for it and its size as its header states it.
struct ListedFrame {
  std::uint32_t index = 0;
  std::filesystem::path path;
  std::filesystem::path thumbnail_path;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Frames already listed, by position, before the whole folder was: what ListingAhead made of the frames
// FFmpeg had finished while it worked on later ones. An entry counts for the position only when the
// listing finds the same file there.
using PreparedFrames = std::vector<std::optional<ListedFrame>>;

// Lists the png, jpg, jpeg and webp files of `frames_folder` in natural path order, writes
// "thumb_{:06}.png" for each into the "thumbnails" folder beside it (open_thumbnails_folder)
// and reads each frame's size. Both folders are opened without following a link, and worked
// through those handles: a link in place of either is refused, and nothing is listed, written
// or removed through it. The frames are worked on over the cores, with the outcome
// of one frame after another: the first failure ends the listing, and thumbnails written for
// earlier frames stay for the caller to clean up. An empty folder gives an empty list. A frame
// `prepared` holds for its position is taken as it stands; nothing else about the outcome changes.
Result<std::vector<ListedFrame>> collect_extracted_frames(const std::filesystem::path& frames_folder,
                                                          const PreparedFrames& prepared = {});

// One frame's share of the listing at `position`: its thumbnail written into the open `thumbnails`
// folder, then its size read again from its header.
Result<ListedFrame> list_frame(std::size_t position, const std::filesystem::path& frame,
                               const platform::DirectoryHandle& thumbnails);

// The folder thumbnails_folder_of(frames_folder), made when nothing stands there, and opened without
// following a link: a link there, or anything else that is no folder, fails (filesystem_error).
Result<platform::DirectoryHandle> open_thumbnails_folder(const std::filesystem::path& frames_folder);

// Where the listing of `frames_folder` puts its thumbnails: "thumbnails" beside it (inside it when it
// has no parent).
std::filesystem::path thumbnails_folder_of(const std::filesystem::path& frames_folder);

// "thumb_000007.png" for position 7.
std::string thumbnail_file_name(std::size_t position);

}  // namespace velloquin::media
