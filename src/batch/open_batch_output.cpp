/*
 * Opens a folder in the file manager after resolving its path and looking it up among the recorded
 * completed outputs. The steps after the first all use the canonical path, so the path that was
 * looked up is also the one handed to the opener. The first failing step decides the error.
 */
#include "batch/open_batch_output.hpp"

#include <filesystem>
#include <string>

#include "platform/canonical_path.hpp"
#include "platform/file_metadata.hpp"

namespace velloquin::batch {
namespace {

AppError not_a_completed_output() {
  return error::new_app_error(ErrorCode::unsafe_path, kOnlyCompletedOutputMessage);
}

AppError not_opened(std::string&& reason) {
  return error::app_error_with_detail_string(ErrorCode::access_denied, kOutputFolderNotOpenedMessage,
                                             std::move(reason));
}

}  // namespace

Status open_batch_output_body(const state::AppState& state, std::string_view path,
                              const framework::Opener& opener) {
  auto canonical = platform::canonicalize(std::filesystem::path(std::string(path)));
  if (!canonical) {
    return fail(error::app_error_with_detail_string(ErrorCode::not_found, kOutputFolderNotFoundMessage,
                                                    canonical.error().display()));
  }
  if (!platform::is_directory(*canonical, platform::Links::follow)) return fail(not_a_completed_output());

  // The result and the bool inside it are tested apart: an error means the records could not be
  // read, false means this folder is not among them.
  auto recorded = state.is_completed_batch_output(*canonical);
  if (!recorded) return fail(std::move(recorded.error()));
  if (!*recorded) return fail(not_a_completed_output());

  // Reading the status again just before opening reports a folder that has vanished since the
  // lookup with the system's text, without starting the opener.
  if (auto status = platform::file_status(*canonical, platform::Links::follow); !status) {
    return fail(not_opened(status.error().display()));
  }
  if (auto opened = opener.open_path(canonical->string()); !opened)
    return fail(not_opened(std::move(opened.error())));
  return {};
}

}  // namespace velloquin::batch
