#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"

// How user documents (projects, batches, the recent list) are replaced: never in place,
// so that a crash or a full disk leaves the old file or the new one, never a mix.
namespace velloquin::project {

// The temporary file's name for one write: ".velloquin-" + a new random UUID + ".tmp".
inline constexpr std::string_view kTemporaryPrefix = ".velloquin-";
inline constexpr std::string_view kTemporarySuffix = ".tmp";

// Writes `content` exactly as given into a new temporary file beside `target` (created
// new, never over an existing name), flushes it to the disk, renames it over the target
// and flushes the folder, so that the rename survives a crash; a failure of that last
// flush does not undo a write that is complete. The target's folder (the current folder
// when it has none) and its missing parents are created first.
//
// Failures, each project_write_failed with the system's text as detail: the folder cannot
// be created, "The project directory could not be created." (nothing else is done); the
// temporary file cannot be created, written, flushed or renamed, "The project could not be
// saved atomically." The temporary file is removed on every failure path (a removal that
// fails is not reported), and the target is then exactly as it was.
Status write_file_atomically(const std::filesystem::path& target, std::string_view content);

}  // namespace velloquin::project
