/*
 * Imports a user's selection, either one video or a set of images, into a new workspace. The
 * count, each path and the kind of selection are checked before the workspace is created, so a
 * refused selection creates none. From then on a guard holds the workspace: every early return
 * leaves it to the guard, and only the success path releases it.
 */
#include "media/import_sources.hpp"

#include <algorithm>
#include <filesystem>

#include <fmt/format.h>

#include "text/lossy_utf8.hpp"
#include "limits/source_file.hpp"
#include "text/utf8.hpp"
#include "limits/extension.hpp"
#include "media/image_sequence_import.hpp"
#include "media/natural_order.hpp"
#include "media/video_probe.hpp"
#include "workspace/create_workspace.hpp"
#include "workspace/workspace_guard.hpp"

namespace velloquin::media {
namespace {

constexpr std::size_t kMaxImportPaths = 10'000;
constexpr std::string_view kUnsupportedSelection =
    "Select one supported video or an image-only PNG, JPG, or WebP sequence.";

// Goes by the lowercased extension alone, so "A.PNG" counts; the content is first tested when the
// image is decoded.
bool is_image_extension(const std::filesystem::path& path) {
  const std::string extension = limits::lowercase_extension(path);
  return extension == "png" || extension == "jpg" || extension == "jpeg" || extension == "webp";
}

std::string video_name(const std::filesystem::path& path) {
  const std::string stem = path.stem().native();
  if (stem.empty() || !text::is_valid_utf8(stem)) return "video";
  return stem;
}

enum class SelectionKind : std::uint8_t { image_sequence, video };

// all_of is true for an empty list, so the caller must refuse an empty selection first. Two
// videos, or a video among images, match neither case and fail.
Result<SelectionKind> classify(const std::vector<std::filesystem::path>& paths) {
  if (std::all_of(paths.begin(), paths.end(), is_image_extension)) return SelectionKind::image_sequence;
  if (paths.size() == 1 && limits::is_supported_video_extension(paths.front())) return SelectionKind::video;
  return fail(error::new_app_error(ErrorCode::unsupported_media, kUnsupportedSelection));
}

}  // namespace

Result<model::ImportResult> import_sources(const std::vector<std::string>& paths, SequenceOrder order,
                                           const std::optional<state::CancelFlag>& cancel) {
  if (paths.empty()) {
    return fail(error::new_app_error(ErrorCode::invalid_input, "Select a video or one or more images."));
  }
  if (paths.size() > kMaxImportPaths) {
    return fail(error::new_app_error(ErrorCode::invalid_input,
                                     fmt::format("Image sequences are limited to {} files.", kMaxImportPaths)));
  }
  std::vector<std::filesystem::path> sources;
  sources.reserve(paths.size());
  for (const std::string& path : paths) {
    // The first refused path ends the import. Later steps use the path that validation returned,
    // not the string passed in.
    auto checked = limits::validate_source_file(path);
    if (!checked) return fail(std::move(checked.error()));
    sources.push_back(std::move(*checked));
  }
  auto kind = classify(sources);
  if (!kind) return fail(std::move(kind.error()));

  auto created = workspace::create_workspace();
  if (!created) return fail(std::move(created.error()));
  workspace::WorkspaceGuard guard(std::move(*created));

  model::ImportResult result;
  if (*kind == SelectionKind::video) {
    // The video is only probed, and the result refers to it by its source path.
    auto info = probe_video(sources.front());
    if (!info) return fail(std::move(info.error()));
    result.source = model::ImportedVideo{.sourcePath = text::lossy_path_text(sources.front()),
                                         .sourceName = video_name(sources.front()),
                                         .info = std::move(*info)};
  } else {
    // Sorting has to precede the import, because positions become file names and timestamps.
    // Natural order puts "img2" before "img10"; otherwise the caller's order stands.
    if (order == SequenceOrder::natural) sort_paths_naturally(sources);
    auto sequence = import_image_sequence(guard.path(), sources, cancel);
    if (!sequence) return fail(std::move(sequence.error()));
    result.source = std::move(*sequence);
  }
  // Released last, once nothing further can return an error.
  result.workspacePath = text::lossy_path_text(guard.release());
  return result;
}

}  // namespace velloquin::media
