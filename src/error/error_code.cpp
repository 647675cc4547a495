/*
 * Maps each error code to its two fixed spellings through one table. The code's number is the
 * index into the table, so a lookup is a plain array read with no search. The returned views point
 * at string literals and stay valid for the whole run.
 */
#include "error/error_code.hpp"

#include <array>

namespace velloquin::error {
namespace {

struct CodeNames {
  std::string_view text;
  std::string_view name;
};

// The rows must stand in the order of the enumerators: ErrorCode::not_found is 2 and reads the
// third row. Swapped rows still compile and give codes the wrong texts. A row too many does not
// compile, but a row too few does and leaves empty texts at the end.
constexpr std::array<CodeNames, kErrorCodeCount> kNames{{
    {"invalid_input", "InvalidInput"},
    {"unsupported_media", "UnsupportedMedia"},
    {"not_found", "NotFound"},
    {"access_denied", "AccessDenied"},
    {"ffmpeg_missing", "FfmpegMissing"},
    {"ffprobe_missing", "FfprobeMissing"},
    {"inspection_failed", "InspectionFailed"},
    {"extraction_failed", "ExtractionFailed"},
    {"pixel_access_failed", "PixelAccessFailed"},
    {"processing_failed", "ProcessingFailed"},
    {"preview_failed", "PreviewFailed"},
    {"analysis_failed", "AnalysisFailed"},
    {"all_frames_empty", "AllFramesEmpty"},
    {"invalid_bounds", "InvalidBounds"},
    {"planned_clipping", "PlannedClipping"},
    {"stale_analysis", "StaleAnalysis"},
    {"metadata_mismatch", "MetadataMismatch"},
    {"export_failed", "ExportFailed"},
    {"cancelled", "Cancelled"},
    {"unsafe_path", "UnsafePath"},
    {"conflict", "Conflict"},
    {"project_malformed", "ProjectMalformed"},
    {"project_unsupported", "ProjectUnsupported"},
    {"project_too_large", "ProjectTooLarge"},
    {"project_missing_media", "ProjectMissingMedia"},
    {"project_incompatible_media", "ProjectIncompatibleMedia"},
    {"project_changed_externally", "ProjectChangedExternally"},
    {"project_write_failed", "ProjectWriteFailed"},
    {"batch_malformed", "BatchMalformed"},
    {"batch_unsupported", "BatchUnsupported"},
    {"batch_too_large", "BatchTooLarge"},
    {"batch_limit_exceeded", "BatchLimitExceeded"},
    {"batch_preflight_failed", "BatchPreflightFailed"},
    {"batch_warnings_unconfirmed", "BatchWarningsUnconfirmed"},
    {"batch_output_unsafe", "BatchOutputUnsafe"},
    {"batch_output_collision", "BatchOutputCollision"},
    {"batch_changed_externally", "BatchChangedExternally"},
    {"batch_write_failed", "BatchWriteFailed"},
    {"rollback_failed", "RollbackFailed"},
    {"transaction_cleanup_failed", "TransactionCleanupFailed"},
    {"internal", "Internal"},
}};

// internal has the number 40, and 40 + 1 = 41. This relies on internal staying last: a code put
// before it without raising the count stops the build, one put after it goes unnoticed.
static_assert(static_cast<std::size_t>(ErrorCode::internal) + 1 == kErrorCodeCount);

}  // namespace

// There is no range check, so the code must be one of the enumerators, not a number cast from
// outside.
std::string_view error_code_text(ErrorCode code) { return kNames[static_cast<std::size_t>(code)].text; }

std::string_view error_code_name(ErrorCode code) { return kNames[static_cast<std::size_t>(code)].name; }

}  // namespace velloquin::error
