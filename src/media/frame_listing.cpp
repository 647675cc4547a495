#include "media/frame_listing.hpp"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "image_decode/image_format.hpp"
#include "media/images_in_flight.hpp"
#include "media/natural_order.hpp"
#include "media/thumbnail.hpp"
#include "platform/file_metadata.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "platform/remove_tree.hpp"
#include "workspace/workspace_folders.hpp"

namespace velloquin::media {
namespace {

bool is_frame_file(const std::filesystem::path& path) {
  return image_decode::format_from_extension(path).has_value();
}

// A thumbnail that no frame of the listing will have; one that cannot be removed is left.
void remove_thumbnail(const platform::DirectoryHandle& thumbnails, std::size_t position) {
  (void)platform::remove_tree_at(thumbnails, thumbnail_file_name(position));
}

// What was prepared for each listed position and still holds: the same path, and there the same file,
// unchanged, as a look now sees it.
std::vector<const ListedFrame*> still_prepared(const std::vector<std::filesystem::path>& paths,
                                               const PreparedFrames& prepared) {
  std::vector<const ListedFrame*> ready(paths.size(), nullptr);
  for (std::size_t i = 0; i < std::min(paths.size(), prepared.size()); ++i) {
    if (!prepared[i] || prepared[i]->frame.path != paths[i]) continue;
    const auto now = platform::file_status(paths[i], platform::Links::no_follow);
    if (now && platform::same_file_unchanged(*now, prepared[i]->file)) ready[i] = &prepared[i]->frame;
  }
  return ready;
}

}  // namespace

std::string thumbnail_file_name(std::size_t position) {
  return fmt::format("thumb_{:06}.png", position);
}

std::filesystem::path thumbnails_folder_of(const std::filesystem::path& frames_folder) {
  const std::filesystem::path parent = frames_folder.parent_path();
  return (parent.empty() ? frames_folder : parent) / "thumbnails";
}

Result<platform::DirectoryHandle> open_thumbnails_folder(const std::filesystem::path& frames_folder) {
  const std::filesystem::path thumbnails = thumbnails_folder_of(frames_folder);
  auto beside = platform::DirectoryHandle::open(thumbnails.parent_path());
  if (!beside) return fail(filesystem_error(std::move(beside.error())));
  auto opened = workspace::open_workspace_folder(*beside, thumbnails.filename().native());
  if (!opened) return fail(filesystem_error(std::move(opened.error())));
  return std::move(*opened);
}

Result<ListedFrame> list_frame(std::size_t position, const std::filesystem::path& frame,
                               const platform::DirectoryHandle& thumbnails,
                               const std::function<bool()>& give_up) {
  ListedFrame listed;
  listed.index = static_cast<std::uint32_t>(position);
  listed.path = frame;
  const std::string name = thumbnail_file_name(position);
  listed.thumbnail_path = thumbnails.path() / name;
  // The decode went through the still-image guard, so the size is its header's: reading the header again
  // would only read the file a second time.
  auto size = make_thumbnail(listed.path, thumbnails, name, give_up);
  if (!size) return fail(std::move(size.error()));
  listed.width = size->width;
  listed.height = size->height;
  return listed;
}

std::optional<PreparedFrame> prepare_frame(std::size_t position, const std::filesystem::path& frame,
                                           const platform::DirectoryHandle& thumbnails,
                                           const std::function<bool()>& give_up) {
  if (const auto before = platform::file_status(frame, platform::Links::no_follow)) {
    auto listed = list_frame(position, frame, thumbnails, give_up);
    const auto after = platform::file_status(frame, platform::Links::no_follow);
    if (listed && after && platform::same_file_unchanged(*before, *after)) {
      return PreparedFrame{std::move(*listed), *before};
    }
  }
  remove_thumbnail(thumbnails, position);
  return std::nullopt;
}

Result<std::vector<ListedFrame>> collect_extracted_frames(const std::filesystem::path& frames_folder,
                                                          const PreparedFrames& prepared) {
  auto opened_thumbnails = open_thumbnails_folder(frames_folder);
  if (!opened_thumbnails) return fail(std::move(opened_thumbnails.error()));
  const platform::DirectoryHandle& thumbnails = *opened_thumbnails;

  auto listing = platform::DirectoryHandle::open(frames_folder);
  if (!listing) return fail(filesystem_error(std::move(listing.error())));
  auto names = listing->list();
  if (!names) return fail(filesystem_error(std::move(names.error())));
  // Whether a kept entry is a regular file is left to the decoder.
  std::vector<std::filesystem::path> paths;
  for (const std::string& name : *names) {
    std::filesystem::path path = frames_folder / name;
    if (is_frame_file(path)) paths.push_back(std::move(path));
  }
  sort_paths_naturally(paths);

  const std::vector<const ListedFrame*> ready = still_prepared(paths, prepared);
  std::vector<std::filesystem::path> to_work_on;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    if (!ready[i]) to_work_on.push_back(paths[i]);
  }

  std::vector<ListedFrame> frames;
  frames.reserve(paths.size());
  auto produce = [&](std::size_t i) -> Result<ListedFrame> {
    if (ready[i]) return *ready[i];
    // The thumbnail at this position was made for another file; a failure here must not leave it.
    if (i < prepared.size() && prepared[i]) remove_thumbnail(thumbnails, i);
    return list_frame(i, paths[i], thumbnails);
  };
  auto commit = [&](std::size_t, ListedFrame&& frame) -> Status {
    frames.push_back(std::move(frame));
    return {};
  };
  const std::size_t workers = platform::usable_cores();
  const platform::ParallelLimits limits{
      .workers = workers, .in_flight = images_in_flight(to_work_on, kImageWorkBudgetBytes, workers)};
  if (Status done = platform::run_in_order<ListedFrame, AppError>(paths.size(), limits, produce, commit);
      !done) {
    // Frames after the failing one may have been at work already, or listed ahead; one frame at a
    // time would never have reached them, so neither do their thumbnails stay.
    const std::size_t failed = frames.size();
    const std::size_t end = std::max(std::min(paths.size(), failed + limits.in_flight), prepared.size());
    for (std::size_t later = failed + 1; later < end; ++later) remove_thumbnail(thumbnails, later);
    return fail(std::move(done.error()));
  }
  // Frames prepared ahead that are no longer there (removed from the end) leave no thumbnail.
  for (std::size_t later = paths.size(); later < prepared.size(); ++later) {
    if (prepared[later]) remove_thumbnail(thumbnails, later);
  }
  return frames;
}

}  // namespace velloquin::media
