#pragma once

#include <cstdint>

#include "error/app_error.hpp"
#include "model/project/project_snapshot.hpp"

// What the preflight checks of one saved project before its job may run: the sources as
// they are on disk now against what the snapshot saved, and what the job will need.
namespace velloquin::batch {

// Every estimate holds this much on top of the frames, for what cannot be foreseen.
inline constexpr std::uint64_t kTemporaryAllowanceBytes = 67'108'864;

struct SnapshotCheck {
  std::uint64_t expected_frames = 0;
  std::uint64_t estimated_temporary_bytes = 0;

  friend bool operator==(const SnapshotCheck&, const SnapshotCheck&) = default;
};

// The temporary disk a job needs at most, in saturating 64-bit arithmetic:
//   source frame = width × height × 4 (the maximum once width × height reaches 2^62),
//   canvas frame likewise,
//   extraction   = source frame × expected frames × 2 (the maximum once the product
//                  overflows or reaches 2^63),
//   composition  = canvas frame × selected frames,
//   estimate     = extraction + composition + kTemporaryAllowanceBytes.
std::uint64_t estimate_temporary_bytes(std::uint32_t source_width, std::uint32_t source_height,
                                       std::uint32_t canvas_width, std::uint32_t canvas_height,
                                       std::uint64_t expected_frames, std::uint64_t selected_frames);

// The first fault of a job's saved project against its sources, in this order: every
// source passes validate_source_file; an image sequence holds only PNG, JPEG and WebP
// files (all names judged before any file is opened) whose headers still give the saved
// sizes; a video job is one supported video whose FFprobe inspection gives the saved
// size and whose extraction plans 1 to 10,000 frames; the selected frames (1 to 10,000)
// all lie below the expected count; and the sheet layout of the selected frames is
// sound (the pixel limit only for a job that exports a sheet). No image is decoded.
Result<SnapshotCheck> check_batch_job_snapshot(const model::ProjectSnapshot& snapshot);

// Whether an outcome of check_batch_job_snapshot could be another once new folders exist.
// Only a source path that could not be resolved at all can resolve afterwards (to a new
// folder, through one, or past one with ".."); everything else the check found stands on
// files and folders that existed already, which a new folder does not change.
bool may_change_with_new_folders(const Result<SnapshotCheck>& outcome);

}  // namespace velloquin::batch
