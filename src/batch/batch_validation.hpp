#pragma once

#include <cstddef>
#include <string_view>

#include "error/app_error.hpp"
#include "model/batch/batch_document.hpp"
#include "model/batch/batch_snapshot.hpp"

// The gate every batch passes before anything acts on it, wherever it comes from: a
// file being loaded, the snapshot a save is asked to store, a preflight or a run.
namespace velloquin::batch {

inline constexpr std::size_t kMinBatchJobs = 1;
inline constexpr std::size_t kMaxBatchJobs = 100;
inline constexpr std::size_t kMaxJobIdBytes = 128;

// In this order, stopping at the first fault: the compact JSON of the batch within 4 MiB
// (batch_too_large); 1 to 100 jobs (batch_limit_exceeded); defaults without NUL in the
// output root, a template of at most 240 characters and a frozen date of the form
// DDDD-DD-DD (batch_malformed "The batch defaults are invalid."); the default template's
// syntax; then job by job: an identifier that is not blank, at most 128 bytes and unique
// ignoring ASCII case (batch_malformed), the project snapshot, the override's output root
// as a path text and its template's syntax. An empty default output root passes here.
Status validate_batch_snapshot(const model::BatchSnapshot& snapshot);

// The document a batch file's bytes hold, as stored (relative paths stay relative), once
// it has passed the file's own checks and validate_batch_snapshot.
Result<model::BatchDocumentV1> parse_batch_document(std::string_view bytes);

}  // namespace velloquin::batch
