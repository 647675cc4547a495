/*
 * Compares imported media with the source a project saved, picking the sequence or the video rule
 * by the type the import holds. Differences in kind, count and size all end in the same error, so
 * a caller learns that the media differ but not how.
 */
#include "project/media_match.hpp"

namespace velloquin::project {
namespace {

bool sequence_matches(const model::ProjectSource& saved, const model::ImportedImageSequence& sequence) {
  if (saved.kind != model::ProjectSourceKind::image_sequence) return false;
  if (sequence.frames.size() != saved.paths.size()) return false;
  // A size list of another length cannot vouch for every frame.
  if (saved.dimensions.size() != sequence.frames.size()) return false;
  // Compared by position: saved sizes 64x64, 32x32 do not match frames of 32x32, 64x64.
  for (std::size_t i = 0; i < sequence.frames.size(); ++i) {
    const model::FrameInfo& frame = sequence.frames[i];
    if (frame.width != saved.dimensions[i].width || frame.height != saved.dimensions[i].height) return false;
  }
  return true;
}

bool video_matches(const model::ProjectSource& saved, const model::ImportedVideo& video) {
  // The emptiness test must stand before front(), which is undefined on an empty list.
  return saved.kind == model::ProjectSourceKind::video && saved.paths.size() == 1 && !saved.dimensions.empty() &&
         video.info.width == saved.dimensions.front().width && video.info.height == saved.dimensions.front().height;
}

}  // namespace

Status check_media_matches_source(const model::ProjectSnapshot& saved, const model::ImportedSource& imported) {
  const bool matches = std::visit(
      [&](const auto& source) {
        // Chosen at compile time; whatever is not a sequence takes the video branch, so a further
        // kind of source would need its own case.
        if constexpr (std::is_same_v<std::decay_t<decltype(source)>, model::ImportedImageSequence>) {
          return sequence_matches(saved.source, source);
        } else {
          return video_matches(saved.source, source);
        }
      },
      imported);
  if (matches) return {};
  return fail(error::new_app_error(ErrorCode::project_incompatible_media,
                                   "The source media does not match the saved kind, count, and dimensions."));
}

}  // namespace velloquin::project
