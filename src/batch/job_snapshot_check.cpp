/*
 * Checks a saved project against its source files on disk and works out the job's expected frame
 * count and temporary-disk estimate. check_batch_job_snapshot resolves the sources first, branches
 * on the source kind to get the expected count, then tests the saved selection and the sheet
 * layout, returning at the first failure. The count feeds both the selection test and
 * estimate_temporary_bytes. may_change_with_new_folders reads such an outcome by its error message
 * alone.
 */
#include "batch/job_snapshot_check.hpp"

#include <filesystem>
#include <limits>
#include <vector>

#include "image_decode/image_format.hpp"
#include "image_decode/validated_image.hpp"
#include "limits/checked_arithmetic.hpp"
#include "limits/extension.hpp"
#include "limits/extraction_plan.hpp"
#include "limits/limits.hpp"
#include "limits/sheet_layout.hpp"
#include "limits/source_file.hpp"
#include "media/video_probe.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::batch {
namespace {

using model::ProjectSnapshot;

// Marks an estimate too large to count: once a term holds this value, the saturating additions
// that follow keep it there.
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kMaxSelectedFrames = 10'000;
constexpr std::string_view kPreflightJobId = "preflight";

AppError media_error(ErrorCode code, std::string_view message) {
  return error::new_app_error(code, message);
}

// Widening before the multiplication keeps the pixel count exact, since two 32-bit factors always
// fit in 64 bits. The factor 4 could still wrap, because 2^62 × 4 is 2^64, so such sizes are
// pinned to the maximum. A 1920 × 1080 frame has 2,073,600 pixels and takes 8,294,400 bytes.
std::uint64_t frame_bytes(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  return pixels >= (std::uint64_t{1} << 62) ? kMax : pixels * 4;
}

Result<std::uint64_t> check_image_sequence(const ProjectSnapshot& snapshot,
                                           const std::vector<std::filesystem::path>& sources) {
  for (const auto& source : sources) {
    if (!image_decode::format_from_extension(source)) {
      return fail(
          media_error(ErrorCode::unsupported_media, "An image-sequence job contains an unsupported source."));
    }
  }
  const auto& saved = snapshot.source.dimensions;
  // Bounding the index by both lists keeps saved[i] valid when their lengths differ.
  for (std::size_t i = 0; i < sources.size() && i < saved.size(); ++i) {
    auto size = image_decode::open_validated_image(sources[i], ErrorCode::unsupported_media,
                                                   "A source image could not be decoded.");
    if (!size) return fail(std::move(size.error()));
    if (size->width != saved[i].width || size->height != saved[i].height) {
      return fail(media_error(ErrorCode::project_incompatible_media,
                              "A source image no longer matches the saved dimensions."));
    }
  }
  // Each image stands for one frame, so the expected count is the number of sources.
  return sources.size();
}

Result<std::uint64_t> check_video(const ProjectSnapshot& snapshot,
                                  const std::vector<std::filesystem::path>& sources) {
  // The size test has to come first, because front() needs a list that is not empty.
  if (sources.size() != 1 || !limits::is_supported_video_extension(sources.front())) {
    return fail(
        media_error(ErrorCode::unsupported_media, "A video batch job must contain one supported video."));
  }
  auto info = media::probe_video(sources.front());
  if (!info) return fail(std::move(info.error()));
  if (info->width != snapshot.source.width || info->height != snapshot.source.height) {
    return fail(media_error(ErrorCode::project_incompatible_media,
                            "The video dimensions no longer match the saved job."));
  }
  // The range and sampling settings come from the snapshot, but the source frame rate comes from
  // the fresh probe, so the planned count follows the video as it is on disk now.
  model::ExtractionRequest request;
  request.jobId = kPreflightJobId;
  request.sourcePath = text::lossy_path_text(sources.front());
  request.startSeconds = snapshot.extraction.startSeconds;
  request.endSeconds = snapshot.extraction.endSeconds;
  request.everyNth = snapshot.extraction.everyNth;
  request.targetFps = snapshot.extraction.targetFps;
  request.sourceFps = info->frameRate;
  return limits::plan_extraction_frame_count(request);
}

// Ordinals count from zero: with 5 expected frames, 0 to 4 pass and 5 is refused.
bool selection_fits(const ProjectSnapshot& snapshot, std::uint64_t expected_frames) {
  const auto& selected = snapshot.selectedFrames;
  if (selected.empty() || selected.size() > kMaxSelectedFrames) return false;
  for (const auto& frame : selected) {
    if (frame.ordinal >= expected_frames) return false;
  }
  return true;
}

}  // namespace

// For a 100 × 100 source, a 50 × 50 canvas, 10 expected and 4 selected frames, extraction takes
// 40,000 × 10 × 2 = 800,000 bytes and composition 10,000 × 4 = 40,000; with the allowance of
// 67,108,864 the estimate is 67,948,864.
std::uint64_t estimate_temporary_bytes(std::uint32_t source_width, std::uint32_t source_height,
                                       std::uint32_t canvas_width, std::uint32_t canvas_height,
                                       std::uint64_t expected_frames, std::uint64_t selected_frames) {
  const std::uint64_t source_frame = frame_bytes(source_width, source_height);
  const std::uint64_t canvas_frame = frame_bytes(canvas_width, canvas_height);
  const auto frames = limits::checked_mul(source_frame, expected_frames);
  // An overflowed product holds no value, so that test must precede the dereference. Anything
  // below 2^63 can be doubled without wrapping.
  const std::uint64_t extraction = !frames || *frames >= (std::uint64_t{1} << 63) ? kMax : *frames * 2;
  const std::uint64_t composition = limits::saturating_mul(canvas_frame, selected_frames);
  return limits::saturating_add(limits::saturating_add(extraction, composition), kTemporaryAllowanceBytes);
}

Result<SnapshotCheck> check_batch_job_snapshot(const ProjectSnapshot& snapshot) {
  std::vector<std::filesystem::path> sources;
  sources.reserve(snapshot.source.paths.size());
  for (const std::string& path : snapshot.source.paths) {
    auto canonical = limits::validate_source_file(path);
    if (!canonical) return fail(std::move(canonical.error()));
    // The resolved paths keep the snapshot's order, which lets check_image_sequence compare
    // sources[i] with the saved dimensions at the same index.
    sources.push_back(std::move(*canonical));
  }
  // A source kind other than image_sequence takes the video check.
  auto expected = snapshot.source.kind == model::ProjectSourceKind::image_sequence
                      ? check_image_sequence(snapshot, sources)
                      : check_video(snapshot, sources);
  if (!expected) return fail(std::move(expected.error()));
  if (!selection_fits(snapshot, *expected)) {
    return fail(media_error(ErrorCode::invalid_input,
                            "The selected-frame identities do not match the expected output frames."));
  }
  const bool exports_sheet = snapshot.exportSettings.sheet;
  // Only the success of the layout matters here; its value is not passed on.
  auto layout = limits::validate_sheet_layout(snapshot.selectedFrames.size(), snapshot.canvas, snapshot.sheet,
                                              exports_sheet);
  if (!layout) return fail(std::move(layout.error()));
  return SnapshotCheck{*expected, estimate_temporary_bytes(snapshot.source.width, snapshot.source.height,
                                                           snapshot.canvas.width, snapshot.canvas.height,
                                                           *expected, snapshot.selectedFrames.size())};
}

// The answer hangs on the exact message text, so another failure given the same message would
// count as well. A passed check gives false without its error being read.
bool may_change_with_new_folders(const Result<SnapshotCheck>& outcome) {
  return !outcome && outcome.error().message == limits::kSourceInaccessibleMessage;
}

}  // namespace velloquin::batch
