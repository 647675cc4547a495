/*
 * Decides whether a project snapshot is acceptable and, if not, which error comes back.
 * validate_project_snapshot runs the checks one after another and returns at the first failure, so
 * a snapshot with several faults reports only the earliest. The helpers in the unnamed namespace
 * answer yes or no and their caller picks the message, while path text, canvas and sheet errors
 * come from their own validators and are passed on. Some later checks lean on earlier ones, so the
 * order matters.
 */
#include "project/snapshot_validation.hpp"

#include <cmath>
#include <unordered_set>

#include "limits/canvas.hpp"
#include "limits/sheet_layout.hpp"
#include "project/path_rules.hpp"

namespace velloquin::project {
namespace {

std::unexpected<AppError> malformed(std::string_view message) {
  return fail(error::new_app_error(ErrorCode::project_malformed, message));
}

bool dimensions_are_valid(const model::ProjectSource& source) {
  if (source.width == 0 || source.height == 0) return false;
  if (source.dimensions.size() != source.paths.size()) return false;
  for (const model::SourceDimensions& d : source.dimensions) {
    if (d.width == 0 || d.height == 0) return false;
  }
  // front() needs an entry: the caller has already refused an empty path list, and the size check
  // above makes this list just as long.
  const model::SourceDimensions& first = source.dimensions.front();
  return first.width == source.width && first.height == source.height;
}

bool extraction_is_valid(const model::ExtractionProjectSettings& e) {
  if (!std::isfinite(e.startSeconds) || !std::isfinite(e.endSeconds)) return false;
  // Equal ends are refused too: 2.0 to 2.0 has no length, while 0.0 to 2.0 passes.
  if (!(e.startSeconds < e.endSeconds) || e.startSeconds < 0.0) return false;
  if (e.everyNth == 0) return false;
  if (e.targetFps) {
    const double fps = *e.targetFps;
    if (!std::isfinite(fps) || !(fps > 0.0) || fps > kMaxExtractionTargetFps) return false;
  }
  return true;
}

bool fps_is_valid(double fps) {
  return std::isfinite(fps) && fps >= kMinProjectFps && fps <= kMaxProjectFps;
}

bool selection_is_valid(const std::vector<model::SelectedFrameIdentity>& frames) {
  std::unordered_set<std::uint64_t> ordinals;
  ordinals.reserve(frames.size());
  for (const model::SelectedFrameIdentity& frame : frames) {
    // Negative zero is not below zero.
    if (!std::isfinite(frame.timestampSeconds) || frame.timestampSeconds < 0.0) return false;
    // insert reports false for an ordinal already seen, so 3, 7, 3 fails at the third frame.
    if (!ordinals.insert(frame.ordinal).second) return false;
  }
  return true;
}

}  // namespace

Status check_source_paths_unique(std::span<const std::string> paths) {
  if (!source_paths_are_unique(paths)) return malformed("The project source list contains duplicate paths.");
  return {};
}

Status validate_project_snapshot(const model::ProjectSnapshot& snapshot) {
  const model::ProjectSource& source = snapshot.source;
  if (source.paths.empty() || source.paths.size() > kMaxProjectSourcePaths) {
    return malformed("The project source list is invalid.");
  }
  if (source.kind == model::ProjectSourceKind::video && source.paths.size() != 1) {
    return malformed("A video project must contain one source path.");
  }
  if (!dimensions_are_valid(source)) return malformed("The project source dimensions are invalid.");
  if (auto valid = check_source_paths_valid(source.paths); !valid) return valid;
  if (auto unique = check_source_paths_unique(source.paths); !unique) return unique;
  if (!extraction_is_valid(snapshot.extraction)) return malformed("The project extraction settings are invalid.");
  if (!fps_is_valid(snapshot.preview.fps) || !fps_is_valid(snapshot.exportSettings.metadataFps)) {
    return malformed("The project frame rate is invalid.");
  }
  if (auto canvas = limits::validate_canvas(snapshot.canvas); !canvas) return canvas;
  // The frame count is 1 rather than the number selected, so an empty selection is judged like one
  // of 500 frames.
  if (auto sheet = limits::validate_sheet_layout(1, snapshot.canvas, snapshot.sheet, true); !sheet) {
    return fail(std::move(sheet.error()));
  }
  // Counted before selection_is_valid, which reserves room for one ordinal per frame, so an
  // oversized list never reaches that allocation.
  if (snapshot.selectedFrames.size() > kMaxSelectedFrames) return malformed("The project selects too many frames.");
  if (!selection_is_valid(snapshot.selectedFrames)) {
    return malformed("Selected frame identities are invalid or duplicated.");
  }
  if (snapshot.bounds.settings.alphaThreshold == 0 || snapshot.bounds.settings.padding > kMaxBoundsPadding) {
    return malformed("Bounds settings are invalid.");
  }
  return {};
}

}  // namespace velloquin::project
