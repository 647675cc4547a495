#pragma once

#include <cstdint>
#include <string_view>

namespace velloquin::error {

// The closed list of failure kinds. The order is fixed: it is the order of the
// names used inside details (original_code=...).
enum class ErrorCode : std::uint8_t {
  invalid_input,
  unsupported_media,
  not_found,
  access_denied,
  ffmpeg_missing,
  ffprobe_missing,
  inspection_failed,
  extraction_failed,
  pixel_access_failed,
  processing_failed,
  preview_failed,
  analysis_failed,
  all_frames_empty,
  invalid_bounds,
  planned_clipping,
  stale_analysis,
  metadata_mismatch,
  export_failed,
  cancelled,
  unsafe_path,
  conflict,
  project_malformed,
  project_unsupported,
  project_too_large,
  project_missing_media,
  project_incompatible_media,
  project_changed_externally,
  project_write_failed,
  batch_malformed,
  batch_unsupported,
  batch_too_large,
  batch_limit_exceeded,
  batch_preflight_failed,
  batch_warnings_unconfirmed,
  batch_output_unsafe,
  batch_output_collision,
  batch_changed_externally,
  batch_write_failed,
  rollback_failed,
  transaction_cleanup_failed,
  internal,
};

inline constexpr std::size_t kErrorCodeCount = 41;

// The snake_case text written in replies and files ("invalid_input").
std::string_view error_code_text(ErrorCode code);

// The UpperCamelCase name used where a detail names a code ("InvalidInput").
std::string_view error_code_name(ErrorCode code);

}  // namespace velloquin::error
