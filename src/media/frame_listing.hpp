#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "error/app_error.hpp"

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

// Lists the png, jpg, jpeg and webp files of `frames_folder` in natural path order, writes
// "thumb_{:06}.png" for each into the "thumbnails" folder beside it (created when
// missing) and reads each frame's size. The frames are worked on over the cores, with the outcome
// of one frame after another: the first failure ends the listing, and thumbnails written for
// earlier frames stay for the caller to clean up. An empty folder gives an empty list.
Result<std::vector<ListedFrame>> collect_extracted_frames(const std::filesystem::path& frames_folder);

// "thumb_000007.png" for position 7.
std::string thumbnail_file_name(std::size_t position);

}  // namespace velloquin::media
