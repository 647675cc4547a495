#pragma once

#include <filesystem>
#include <string_view>

#include "error/app_error.hpp"

namespace velloquin::batch {

// The probe file that proves a batch output folder writable; a UUID follows the prefix.
inline constexpr std::string_view kWriteProbePrefix = ".velloquin-write-probe-";

// Makes sure a batch output root can take outputs and answers its canonical folder. In
// this order: a blank text or one holding NUL, invalid_input "A project path is
// invalid."; the folder and its missing parents are created (a relative text against
// the current folder), else access_denied "The batch output folder could not be
// created."; it is canonicalised, else access_denied "The batch output folder could not
// be accessed."; it is not a folder, batch_output_unsafe "The batch output destination is
// not a folder."; a new probe file cannot be created in it, access_denied "The batch
// output folder is not writable."; the probe cannot be written, the filesystem error of
// that write. The probe is removed at once (a failed removal is ignored); the folders
// made stay. The OS text is the detail of the access_denied errors.
Result<std::filesystem::path> check_batch_output_root(std::string_view root);

}  // namespace velloquin::batch
