#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "model/batch/batch_document.hpp"

// A batch file's bytes and the document they hold, with the store's size limit and
// the errors a user sees for a file that cannot be taken.
namespace velloquin::model {

// No batch file is larger, and no batch's compact configuration either.
inline constexpr std::size_t kBatchFileLimit = 4'194'304;

// batch_too_large "The batch exceeds the 4 MiB safety limit.": a batch file, read or
// written, above kBatchFileLimit.
AppError batch_too_large_error();

// batch_malformed "The batch structure is invalid.", the reader's text as detail: a
// batch file or snapshot whose strict read failed.
AppError batch_structure_error(json::ReaderError&& error);

// In this order: more than kBatchFileLimit bytes, batch_too_large "The batch exceeds
// the 4 MiB safety limit."; a failed header read, batch_malformed "The batch is not
// valid JSON."; a format other than the batch's or a schema version other than 1
// (absent included), batch_unsupported "This Velloquin batch format or schema version
// is not supported."; a failed strict read, batch_malformed "The batch structure is
// invalid."; a blank application version or a timestamp that is not RFC 3339,
// batch_malformed "The batch version or timestamps are invalid."; a default output
// root, a job's override output root or a job's source path that is relative and
// climbs with "..", unsafe_path "A relative batch path contains traversal.". The two
// read failures carry the reader's text, with its position, as their detail. The
// batch's content (job count, identifiers, templates) is the store's to judge.
Result<BatchDocumentV1> decode_batch_file(std::string_view bytes);

// The document as the file holds it: indented, one line feed after the closing brace,
// and never more than kBatchFileLimit bytes (batch_too_large otherwise).
Result<std::string> encode_batch_file(const BatchDocumentV1& document);

// A document of this format and version around a batch.
BatchDocumentV1 new_batch_document(BatchSnapshot batch, std::string created_at, std::string modified_at);

}  // namespace velloquin::model
