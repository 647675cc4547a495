#include "media/frame_listing.hpp"

#include <string>
#include <system_error>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "image_decode/image_format.hpp"
#include "image_decode/validated_image.hpp"
#include "media/images_in_flight.hpp"
#include "media/natural_order.hpp"
#include "media/thumbnail.hpp"
#include "platform/ordered_parallel.hpp"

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
  auto produce = [&](std::size_t i) -> Result<ListedFrame> {
    ListedFrame frame;
    frame.index = static_cast<std::uint32_t>(i);
    frame.path = paths[i];
    frame.thumbnail_path = thumbnails / thumbnail_file_name(i);
    if (Status made = make_thumbnail(frame.path, frame.thumbnail_path); !made) return fail(std::move(made.error()));
    auto size = image_decode::open_validated_image(frame.path, ErrorCode::unsupported_media, kFrameUnreadable);
    if (!size) return fail(std::move(size.error()));
    frame.width = size->width;
    frame.height = size->height;
    return frame;
  };
  auto commit = [&](std::size_t, ListedFrame&& frame) -> Status {
    frames.push_back(std::move(frame));
    return {};
  };
  const std::size_t workers = platform::usable_cores();
  const platform::ParallelLimits limits{.workers = workers,
                                        .in_flight = images_in_flight(paths, kImageWorkBudgetBytes, workers)};
  if (Status done = platform::run_in_order<ListedFrame, AppError>(paths.size(), limits, produce, commit); !done) {
    // Frames after the failing one may have been at work already; one frame at a time would never
    // have reached them, so neither do their thumbnails stay.
    const std::size_t failed = frames.size();
    for (std::size_t later = failed + 1; later < paths.size() && later < failed + limits.in_flight; ++later) {
      std::error_code ignored;
      std::filesystem::remove(thumbnails / thumbnail_file_name(later), ignored);
    }
    return fail(std::move(done.error()));
  }
  return frames;
}

}  // namespace velloquin::media
