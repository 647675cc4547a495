#pragma once

#include <string_view>

#include "error/app_error.hpp"
#include "framework/core/opener.hpp"
#include "state/app_state.hpp"

namespace velloquin::batch {

inline constexpr std::string_view kOutputFolderNotFoundMessage =
    "The completed output folder could not be found.";
inline constexpr std::string_view kOnlyCompletedOutputMessage =
    "Only a verified completed batch output folder can be opened.";
inline constexpr std::string_view kOutputFolderNotOpenedMessage =
    "The completed output folder could not be opened.";

// Shows the output folder of a batch job that completed in this run of the application in the
// file manager. Only folders recorded in the completed outputs are shown, whatever spelling or link
// reaches them; any other path, even an existing folder, is refused:
// - a path that cannot be canonicalised: not_found with the system's text;
// - a canonical path that is not a folder, or a folder never recorded: unsafe_path, no detail;
// - the completed outputs cannot be read: their error, unchanged;
// - the folder's metadata or the opener fails: access_denied with the failure's text.
// The opener returns as soon as the program it starts is on its way, so the caller (the main
// thread) never waits for the file manager.
Status open_batch_output_body(const state::AppState& state, std::string_view path,
                              const framework::Opener& opener);

}  // namespace velloquin::batch
