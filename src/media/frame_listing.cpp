#include "media/frame_listing.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "image_decode/image_format.hpp"
#include "image_decode/validated_image.hpp"
#include "media/natural_order.hpp"
#include "media/thumbnail.hpp"

namespace velloquin::media {
namespace {

constexpr std::string_view kFrameUnreadable = "An extracted frame could not be read.";

bool is_frame_file(const std::filesystem::path& path) {
  return image_decode::format_from_extension(path).has_value();
}

}  // namespace

std::string thumbnail_file_name(std::size_t position) {
  return fmt::format("thumb_{:06}.png", position);
}

Result<std::vector<ListedFrame>> collect_extracted_frames(const std::filesystem::path& frames_folder) {
  const std::filesystem::path parent = frames_folder.parent_path();
  const std::filesystem::path thumbnails = (parent.empty() ? frames_folder : parent) / "thumbnails";
  std::error_code ec;
  std::filesystem::create_directories(thumbnails, ec);
  if (ec) return fail(filesystem_error(ec));

  std::vector<std::filesystem::path> paths;
  std::filesystem::directory_iterator it(frames_folder, ec);
  if (ec) return fail(filesystem_error(ec));
  // Entries that cannot be read are passed over; whether a kept entry is a regular file is
  // left to the decoder.
  for (const std::filesystem::directory_iterator end; it != end;) {
    if (is_frame_file(it->path())) paths.push_back(it->path());
    it.increment(ec);
    if (ec) break;
  }
  sort_paths_naturally(paths);

  std::vector<ListedFrame> frames;
  frames.reserve(paths.size());
  for (std::size_t i = 0; i < paths.size(); ++i) {
    ListedFrame frame;
    frame.index = static_cast<std::uint32_t>(i);
    frame.path = paths[i];
    frame.thumbnail_path = thumbnails / thumbnail_file_name(i);
    if (Status made = make_thumbnail(frame.path, frame.thumbnail_path); !made)
      return fail(std::move(made.error()));
    auto size =
        image_decode::open_validated_image(frame.path, ErrorCode::unsupported_media, kFrameUnreadable);
    if (!size) return fail(std::move(size.error()));
    frame.width = size->width;
    frame.height = size->height;
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace velloquin::media
