#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "error/app_error.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_metadata.hpp"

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

// A frame listed before the whole folder was (ListingAhead, while FFmpeg worked on later frames): what
// list_frame made of it, and its file as a look that does not follow a link saw it, the same before
// and after that work.
struct PreparedFrame {
  ListedFrame frame;
  platform::FileStatus file;
};

// Prepared frames by position.
using PreparedFrames = std::vector<std::optional<PreparedFrame>>;

// Lists the png, jpg, jpeg and webp files of `frames_folder` in natural path order, writes
// "thumb_{:06}.png" for each into the "thumbnails" folder beside it (open_thumbnails_folder)
// and reads each frame's size. Both folders are opened without following a link, and worked
// through those handles: a link in place of either is refused, and nothing is listed, written
// or removed through it. The frames are worked on over the cores, with the outcome
// of one frame after another: the first failure ends the listing, and thumbnails written for
// earlier frames stay for the caller to clean up. An empty folder gives an empty list.
//
// A frame `prepared` holds for its position is taken as it stands only when the listing finds there,
// by a look that does not follow a link, the same file unchanged (device, inode, kind, size,
// modification and change times); any other file there is listed as if nothing had been prepared,
// so nothing about the outcome changes. Once the listing has succeeded, the thumbnails of prepared
// positions beyond the frames it lists are removed.
Result<std::vector<ListedFrame>> collect_extracted_frames(const std::filesystem::path& frames_folder,
                                                          const PreparedFrames& prepared = {});

// One frame's share of the listing at `position`: its thumbnail written into the open `thumbnails`
// folder, and its size as the thumbnail's decode validated it from its header. `give_up` is
// make_thumbnail's.
Result<ListedFrame> list_frame(std::size_t position, const std::filesystem::path& frame,
                               const platform::DirectoryHandle& thumbnails,
                               const std::function<bool()>& give_up = {});

// list_frame for work done ahead of the listing: its outcome with the file it was made from, when it
// succeeded and the file was the same, unchanged, before and after it. Otherwise nothing, and no
// thumbnail is left at the position.
std::optional<PreparedFrame> prepare_frame(std::size_t position, const std::filesystem::path& frame,
                                           const platform::DirectoryHandle& thumbnails,
                                           const std::function<bool()>& give_up = {});

// The folder thumbnails_folder_of(frames_folder), made when nothing stands there, and opened without
// following a link: a link there, or anything else that is no folder, fails (filesystem_error).
Result<platform::DirectoryHandle> open_thumbnails_folder(const std::filesystem::path& frames_folder);

// Where the listing of `frames_folder` puts its thumbnails: "thumbnails" beside it (inside it when it
// has no parent).
std::filesystem::path thumbnails_folder_of(const std::filesystem::path& frames_folder);

// "thumb_000007.png" for position 7.
std::string thumbnail_file_name(std::size_t position);

}  // namespace velloquin::media
