#pragma once

#include <span>
#include <string>
#include <string_view>

#include "error/app_error.hpp"

// The rules for path texts in projects and batches, and the key under which two path
// texts name the same file.
namespace velloquin::project {

inline constexpr std::string_view kInvalidProjectPath = "A project path is invalid.";

// A path text is valid when it is not blank (nothing left after trimming Unicode white
// space) and holds no NUL; its length is not limited. invalid_input "A project path is
// invalid." otherwise, no detail.
Status validate_path_text(std::string_view path);

// validate_path_text over a list; the first path that breaks the rule gives its error.
Status check_source_paths_valid(std::span<const std::string> paths);

// The key of a path text: every "/" made "\", then full Unicode lower-casing. Nothing else
// is normalised (no trimming, no "." or ".." resolution), so "C:/Art/a.png" and
// "c:\art\A.PNG" share a key while "C:\art\.\a.png" does not.
// A path's bytes are made text lossily before they are keyed.
std::string normalized_path_key(std::string_view path_text);

// False at the first path whose key an earlier path already had.
bool source_paths_are_unique(std::span<const std::string> paths);

}  // namespace velloquin::project
