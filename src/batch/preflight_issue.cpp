/*
 * Builds preflight issue records from fixed issue texts or from an application error; the two text
 * variants share one local helper and differ only in severity.
 */
#include "batch/preflight_issue.hpp"

namespace velloquin::batch {
namespace {

// Both views are copied into owned strings, so the record does not depend on the storage behind
// the text.
model::BatchPreflightIssue issue(const IssueText& text, model::BatchIssueSeverity severity) {
  return model::BatchPreflightIssue{std::string(text.code), severity, std::string(text.message)};
}

}  // namespace

model::BatchPreflightIssue error_issue(const IssueText& text) {
  return issue(text, model::BatchIssueSeverity::error);
}

model::BatchPreflightIssue warning_issue(const IssueText& text) {
  return issue(text, model::BatchIssueSeverity::warning);
}

model::BatchPreflightIssue issue_from_error(const AppError& error) {
  return model::BatchPreflightIssue{std::string(error::error_code_text(error.code)),
                                    model::BatchIssueSeverity::error, error.message};
}

}  // namespace velloquin::batch
