#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"

// The workspace folders an extraction writes, made ready before FFmpeg runs and taken away again
// when it fails. Links among them are removed themselves, never followed.
namespace velloquin::media {

// Verifies the owned workspace, removes its "frames", "thumbnails" and "processed-previews" where
// they exist (a link of that name counts, and only the link goes), creates an empty "frames" and
// answers that folder's path.
Result<std::filesystem::path> reset_extraction_folders(const std::filesystem::path& workspace);

// Removes what a failed extraction left: the frames folder and the "thumbnails" and
// "processed-previews" folders beside it, where they exist. Answers `error` unchanged, or, when a
// removal fails, transaction_cleanup_failed naming `error` in its detail ("original_code=...;
// original=...; cleanup=<path>: <reason>; ...").
AppError discard_failed_extraction(const std::filesystem::path& frames_folder, AppError error);

}  // namespace velloquin::media
