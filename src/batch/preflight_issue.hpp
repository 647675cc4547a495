#pragma once

#include <string_view>

#include "error/app_error.hpp"
#include "model/batch/batch_job_records.hpp"

// The findings the preflight reports per job. An issue made from an AppError carries the
// error's code as text and its message; its detail never reaches the interface.
namespace velloquin::batch {

struct IssueText {
  std::string_view code;
  std::string_view message;
};

inline constexpr IssueText kNameSanitizedIssue{
    "name_sanitized", "Unsafe Windows filename characters were replaced deterministically."};
inline constexpr IssueText kPathTooLongIssue{
    "path_too_long", "A planned output exceeds Velloquin's Windows path safety limit."};
inline constexpr IssueText kLongPathIssue{
    "long_path", "A planned output path may exceed compatibility limits in other tools."};
inline constexpr IssueText kCollisionRequiresPolicyIssue{
    "collision_requires_policy",
    "A planned output exists; choose an unattended collision policy before running."};
inline constexpr IssueText kOutputCollisionIssue{
    "output_collision", "A planned output collides with an existing or earlier batch output."};
inline constexpr IssueText kNoExportFormatIssue{"no_export_format",
                                                "Choose PNG frames, a sprite sheet, or both."};
inline constexpr IssueText kInsufficientTemporaryDiskIssue{
    "insufficient_temporary_disk",
    "The conservative temporary-disk estimate exceeds available workspace disk space."};

model::BatchPreflightIssue error_issue(const IssueText& text);
model::BatchPreflightIssue warning_issue(const IssueText& text);

// Severity error, the code's snake_case text, the error's message; the detail is dropped.
model::BatchPreflightIssue issue_from_error(const AppError& error);

}  // namespace velloquin::batch
