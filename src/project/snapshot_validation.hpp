#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "error/app_error.hpp"
#include "model/project/project_snapshot.hpp"

// The content check of a project snapshot, wherever it comes from: a project file being
// loaded, a snapshot being saved, every job of a batch.
namespace velloquin::project {

inline constexpr std::size_t kMaxProjectSourcePaths = 10'000;
inline constexpr std::size_t kMaxSelectedFrames = 10'000;
inline constexpr double kMinProjectFps = 1.0;
inline constexpr double kMaxProjectFps = 240.0;
inline constexpr double kMaxExtractionTargetFps = 240.0;
inline constexpr std::uint32_t kMaxBoundsPadding = 4'096;

// project_malformed "The project source list contains duplicate paths." when two paths share a
// key. A save asks it again of the paths in their stored form, where two that differed as sent (a
// file and a link to it, a "." part) can have become one text that a later load would refuse.
Status check_source_paths_unique(std::span<const std::string> paths);

// Stops at the first failure, in this order; project_malformed without detail unless said:
//  1. 1 to kMaxProjectSourcePaths source paths, "The project source list is invalid.";
//  2. a video has one path, "A video project must contain one source path.";
//  3. the source's size is not 0, `dimensions` has one entry per path, none of width or
//     height 0, the first equal to the source's size, "The project source dimensions are
//     invalid.";
//  4. every path passes validate_path_text (its invalid_input error);
//  5. check_source_paths_unique;
//  6. finite 0 <= start < end, everyNth not 0, a target rate finite in (0, 240], "The
//     project extraction settings are invalid.";
//  7. preview fps and metadataFps finite in [1, 240], "The project frame rate is invalid.";
//  8. the canvas (its invalid_input error);
//  9. the sheet for one frame under the 100-million-pixel limit (its invalid_input error);
// 10. at most kMaxSelectedFrames selected frames, "The project selects too many frames.";
// 11. each selected time finite and not below 0, no ordinal twice, "Selected frame
//     identities are invalid or duplicated.";
// 12. alphaThreshold not 0 and padding at most kMaxBoundsPadding, "Bounds settings are
//     invalid.".
// Linear in the number of paths and selected frames.
Status validate_project_snapshot(const model::ProjectSnapshot& snapshot);

}  // namespace velloquin::project
