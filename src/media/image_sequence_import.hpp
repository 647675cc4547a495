#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "error/app_error.hpp"
#include "model/results/import_result.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {

// Writes the images of a sequence, already validated and in frame order, into `workspace`: each is
// decoded within the safety limits and re-encoded as "frames/frame_{:06}.png" (its own colour type
// and depth, so the pixels stay exactly as decoded) with "thumbnails/thumb_{:06}.png" beside it, and
// described by a FrameInfo timed as if played at 12 frames a second. The images are worked on over
// the cores; the outcome is that of one image after another: the failure answered is the one of the
// first failing image, and a cancel flag, when given, is checked before each image. On failure the
// caller removes the workspace.
Result<model::ImportedImageSequence> import_image_sequence(const std::filesystem::path& workspace,
                                                           const std::vector<std::filesystem::path>& images,
                                                           const std::optional<state::CancelFlag>& cancel);

}  // namespace velloquin::media
