#pragma once

#include <optional>
#include <string>
#include <vector>

#include "error/app_error.hpp"
#include "model/results/import_result.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {

// The order of an image sequence: natural path order (every caller but a batch job), or the order
// the paths were given in (a batch job keeps its project's stored order).
enum class SequenceOrder : std::uint8_t { natural, as_given };

// The body of import_media, and the import of project loading, relinking and batch jobs: turns a
// selection of one video, or of 1 to 10,000 PNG, JPEG and WebP images, into a new managed workspace.
// The checks come first, in this order: a selection that is empty or holds more than 10,000 paths,
// each path's validation (the first failure, as validate_source_file gives it), then the
// classification of the canonical paths. Only then is the workspace created. A video is inspected
// with FFprobe and its frames are left for extraction; images are imported as frames with
// thumbnails. Every failure after the workspace exists removes it again; on success it belongs to
// the caller. `cancel`, when given, is checked before each image.
Result<model::ImportResult> import_sources(const std::vector<std::string>& paths, SequenceOrder order,
                                           const std::optional<state::CancelFlag>& cancel);

}  // namespace velloquin::media
