/*
 * Turns a list of image paths into numbered PNG frames and thumbnails, plus the records describing
 * them. Both output folders are opened once, before any image is touched, and shared by all the
 * work. run_in_order calls produce to decode and write an image, then commit to append its record
 * in input order. File names, index and timestamp come from the position alone, so concurrent
 * images need no shared counter. Files written before a failure are not removed here.
 */
#include "media/image_sequence_import.hpp"

#include <string>

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "media/frame_listing.hpp"
#include "media/images_in_flight.hpp"
#include "media/thumbnail.hpp"
#include "platform/directory_handle.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "text/lossy_utf8.hpp"
#include "text/utf8.hpp"
#include "workspace/names.hpp"
#include "workspace/workspace_folders.hpp"

namespace velloquin::media {
namespace {

constexpr std::string_view kCancelledMessage = "Image-sequence import was cancelled.";
constexpr std::string_view kFrameWriteFailed = "An image could not be copied into the workspace.";
constexpr std::string_view kThumbnailWriteFailed = "An image thumbnail could not be created.";

// The sequence is shown at this rate until the user chooses another.
constexpr double kSequenceFps = 12.0;

// Position 7 gives "frame_000007.png"; the zero padding keeps plain name order equal to frame
// order up to position 999999.
std::string frame_file_name(std::size_t position) {
  return fmt::format("frame_{:06}.png", position);
}

// A single "cat.png" gives "cat", and three images give "3 image sequence". front() is reached
// only with exactly one image, so an empty list is harmless here. A stem that is not valid UTF-8
// is replaced whole instead of being repaired.
std::string sequence_name(const std::vector<std::filesystem::path>& images) {
  if (images.size() != 1) return fmt::format("{} image sequence", images.size());
  const std::string stem = images.front().stem().native();
  if (stem.empty() || !text::is_valid_utf8(stem)) return "image";
  return stem;
}

// Without a flag the import cannot be cancelled and this succeeds. produce and commit both call
// it, so a cancel gives the same error wherever it is noticed.
Status check_not_cancelled(const std::optional<state::CancelFlag>& cancel) {
  if (cancel && cancel->is_cancelled()) return fail(error::new_app_error(ErrorCode::cancelled, kCancelledMessage));
  return {};
}

// The two folders, held open: each image is written into the folder opened, never through a link put
// in its place or in place of one of its files.
struct Folders {
  platform::DirectoryHandle frames;
  platform::DirectoryHandle thumbnails;
};

// Both folders are opened relative to the workspace's own handle. The result must outlive the
// whole run, since import_one writes through these handles.
Result<Folders> open_folders(const std::filesystem::path& workspace) {
  auto opened = platform::DirectoryHandle::open(workspace);
  if (!opened) return fail(filesystem_error(std::move(opened.error())));
  auto frames = workspace::open_workspace_folder(*opened, workspace::kFramesFolderName);
  if (!frames) return fail(filesystem_error(std::move(frames.error())));
  auto thumbnails = workspace::open_workspace_folder(*opened, workspace::kThumbnailsFolderName);
  if (!thumbnails) return fail(filesystem_error(std::move(thumbnails.error())));
  return Folders{std::move(*frames), std::move(*thumbnails)};
}

// One image: decoded once, written as a frame and as a thumbnail.
Result<model::FrameInfo> import_one(const Folders& folders, const std::filesystem::path& image,
                                    std::size_t position) {
  // The user's own file, read through a link as any program reads a file it is given.
  auto decoded = image_decode::decode_validated_image(
      image, ErrorCode::unsupported_media, fmt::format("Could not decode {}.", text::lossy_path_text(image)),
      {}, {}, image_decode::ImageLinks::follow);
  // Decoding comes before either write, so an image that fails to decode leaves no file at its
  // position.
  if (!decoded) return fail(std::move(decoded.error()));
  const std::string frame = frame_file_name(position);
  if (auto written = image_encode::write_png_file_at(folders.frames, frame, *decoded, kWorkspaceCompression);
      !written) {
    return fail(error::app_error_with_detail_string(ErrorCode::internal, kFrameWriteFailed,
                                                    std::move(written.error())));
  }
  // Scaled from the pixels already in memory, which spares a second read of the source. The
  // full-size frame is on disk by now, so a thumbnail failure below leaves that frame behind.
  const image_decode::DecodedImage small = make_thumbnail_image(*decoded);
  const std::string thumbnail = thumbnail_file_name(position);
  if (auto written =
          image_encode::write_png_file_at(folders.thumbnails, thumbnail, small, kWorkspaceCompression);
      !written) {
    return fail(error::app_error_with_detail_string(ErrorCode::internal, kThumbnailWriteFailed,
                                                    std::move(written.error())));
  }
  // Width and height are those of the full frame, not of the thumbnail. At 12 frames a second,
  // position 0 is timed at 0.0, position 6 at 0.5 and position 18 at 1.5 seconds.
  return model::FrameInfo{
      .index = position,
      .path = text::lossy_path_text(folders.frames.path() / frame),
      .thumbnailPath = text::lossy_path_text(folders.thumbnails.path() / thumbnail),
      .timestampSeconds = static_cast<double>(position) / kSequenceFps,
      .included = true,
      .width = decoded->width,
      .height = decoded->height,
  };
}

}  // namespace

Result<model::ImportedImageSequence> import_image_sequence(const std::filesystem::path& workspace,
                                                           const std::vector<std::filesystem::path>& images,
                                                           const std::optional<state::CancelFlag>& cancel) {
  model::ImportedImageSequence sequence;
  sequence.sourceName = sequence_name(images);
  sequence.sourcePaths.reserve(images.size());
  // Kept in the order of `images`, so on success sourcePaths[i] is the file that frames[i] was
  // made from.
  for (const std::filesystem::path& image : images) sequence.sourcePaths.push_back(text::lossy_path_text(image));

  auto opened = open_folders(workspace);
  if (!opened) return fail(std::move(opened.error()));
  const Folders& folders = *opened;

  sequence.frames.reserve(images.size());
  // May run for several positions at once, so it only reads what it captures; growing the frames
  // vector is left to commit.
  auto produce = [&](std::size_t i) -> Result<model::FrameInfo> {
    if (Status open = check_not_cancelled(cancel); !open) return fail(std::move(open.error()));
    return import_one(folders, images[i], i);
  };
  auto commit = [&](std::size_t, model::FrameInfo&& frame) -> Status {
    // A cancel that arrived while the image was at work still stops the sequence here.
    if (Status open = check_not_cancelled(cancel); !open) return open;
    sequence.frames.push_back(std::move(frame));
    return {};
  };
  // The largest image sets how many are held at once: if it needs 100 MiB, the 512 MiB budget
  // allows 5 in flight, even where 8 workers would permit 16.
  const std::size_t workers = platform::usable_cores();
  const platform::ParallelLimits limits{
      .workers = workers, .in_flight = images_in_flight(images, kImageWorkBudgetBytes, workers)};
  if (Status done = platform::run_in_order<model::FrameInfo, AppError>(images.size(), limits, produce, commit);
      !done) {
    return fail(std::move(done.error()));
  }
  return sequence;
}

}  // namespace velloquin::media
