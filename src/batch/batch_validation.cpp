/*
 * Checks a batch in a fixed order and stops at the first fault, so a bad batch yields one error.
 * validate_batch_snapshot looks at the whole first, its size, job count and defaults, then passes
 * the jobs in turn to validate_job together with the set of identifiers seen so far.
 * parse_batch_document decodes a file's bytes and applies the same checks, so a loaded batch meets
 * the rules of a saved one.
 */
#include "batch/batch_validation.hpp"

#include <string>
#include <unordered_set>

#include <fmt/format.h>

#include "batch/naming_template.hpp"
#include "batch/text_length.hpp"
#include "model/batch/batch_file.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "project/path_rules.hpp"
#include "project/snapshot_validation.hpp"
#include "text/ascii.hpp"
#include "text/white_space.hpp"

namespace velloquin::batch {
namespace {

AppError malformed(std::string_view message) {
  return error::new_app_error(ErrorCode::batch_malformed, message);
}

// A plain range test does not depend on the locale and accepts negative char values, which
// std::isdigit does not.
bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// DDDD-DD-DD; never compared with the calendar.
bool is_frozen_date(std::string_view date) {
  if (date.size() != 10) return false;
  for (std::size_t i = 0; i < date.size(); ++i) {
    // Positions 4 and 7 must be hyphens and the rest digits, so 0000-99-99 passes.
    if ((i == 4 || i == 7) ? date[i] != '-' : !is_ascii_digit(date[i])) return false;
  }
  return true;
}

bool defaults_are_valid(const model::BatchDefaults& defaults) {
  return defaults.outputRoot.find('\0') == std::string::npos &&
         character_count(defaults.namingTemplate) <= kMaxNameCharacters &&
         is_frozen_date(defaults.frozenDate);
}

// `ids` gathers the folded identifiers, so the caller must pass the same set for the whole batch.
// After "Intro" is accepted, a later "INTRO" folds to the same text, its insert fails and the job
// is refused.
Status validate_job(const model::BatchJobSnapshot& job, std::unordered_set<std::string>& ids) {
  // Only A to Z are folded: other letters and white space keep identifiers apart.
  if (text::trim_white_space(job.id).empty() || job.id.size() > kMaxJobIdBytes ||
      !ids.insert(text::ascii_lowercase(job.id)).second) {
    return fail(malformed("Batch job identifiers must be non-empty and unique."));
  }
  if (auto valid = project::validate_project_snapshot(job.snapshot); !valid) return valid;
  if (job.outputOverride.outputRoot) {
    if (auto valid = project::validate_path_text(*job.outputOverride.outputRoot); !valid) return valid;
  }
  if (job.outputOverride.namingTemplate) return validate_naming_template(*job.outputOverride.namingTemplate);
  return {};
}

}  // namespace

Status validate_batch_snapshot(const model::BatchSnapshot& snapshot) {
  if (model::batch_snapshot_to_compact_json(snapshot).size() > model::kBatchFileLimit) {
    return fail(error::new_app_error(ErrorCode::batch_too_large,
                                     "The batch configuration exceeds the 4 MiB safety limit."));
  }
  if (snapshot.jobs.size() < kMinBatchJobs || snapshot.jobs.size() > kMaxBatchJobs) {
    return fail(
        error::new_app_error(ErrorCode::batch_limit_exceeded,
                             fmt::format("A batch must contain between 1 and {} jobs.", kMaxBatchJobs)));
  }
  if (!defaults_are_valid(snapshot.defaults)) return fail(malformed("The batch defaults are invalid."));
  // The length was checked with the defaults above, so a template that is too long is reported as
  // invalid defaults before its syntax is looked at.
  if (auto valid = validate_naming_template(snapshot.defaults.namingTemplate); !valid) return valid;
  std::unordered_set<std::string> ids;
  for (const model::BatchJobSnapshot& job : snapshot.jobs) {
    if (auto valid = validate_job(job, ids); !valid) return valid;
  }
  return {};
}

Result<model::BatchDocumentV1> parse_batch_document(std::string_view bytes) {
  auto document = model::decode_batch_file(bytes);
  if (!document) return document;
  if (auto valid = validate_batch_snapshot(document->batch); !valid) return fail(std::move(valid.error()));
  return document;
}

}  // namespace velloquin::batch
