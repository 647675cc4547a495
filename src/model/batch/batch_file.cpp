/*
 * Turns the bytes of a batch file into a checked document and back, mapping each failure to the
 * error the user sees. Decoding goes from cheap to strict: size, header, whole structure, then
 * envelope values and paths. Encoding applies the same size limit, so a file written here is not
 * refused for its size when read back.
 */
#include "model/batch/batch_file.hpp"

#include "json/writer.hpp"
#include "model/project/stored_path.hpp"

namespace velloquin::model {
namespace {

AppError malformed(std::string_view message, const json::ReaderError& error) {
  return error::app_error_with_detail_string(ErrorCode::batch_malformed, message, error.text());
}

bool climbs_out(const BatchSnapshot& batch) {
  using project::is_relative_with_traversal;
  if (is_relative_with_traversal(batch.defaults.outputRoot)) return true;
  for (const BatchJobSnapshot& job : batch.jobs) {
    // An absent override has nothing to check, as the job then uses the default root tested above.
    const auto& root = job.outputOverride.outputRoot;
    if (root && is_relative_with_traversal(*root)) return true;
    for (const std::string& path : job.snapshot.source.paths) {
      if (is_relative_with_traversal(path)) return true;
    }
  }
  return false;
}

}  // namespace

AppError batch_too_large_error() {
  return error::new_app_error(ErrorCode::batch_too_large, "The batch exceeds the 4 MiB safety limit.");
}

AppError batch_structure_error(json::ReaderError&& error) {
  return malformed("The batch structure is invalid.", error);
}

Result<BatchDocumentV1> decode_batch_file(std::string_view bytes) {
  // Tested before parsing, so oversized input costs no JSON work; exactly 4,194,304 bytes still
  // pass.
  if (bytes.size() > kBatchFileLimit)
    return fail(batch_too_large_error());
  auto header = deserialize_batch_header(bytes);
  if (!header) return fail(malformed("The batch is not valid JSON.", header.error()));
  // Settled before the strict read, so a file with another schema version is reported as
  // unsupported and not as structurally broken.
  if (header->format != kBatchFormat || header->schemaVersion != kBatchSchemaVersion) {
    return fail(error::new_app_error(ErrorCode::batch_unsupported,
                                     "This Velloquin batch format or schema version is not supported."));
  }
  auto document = deserialize_batch_document(bytes);
  if (!document) return fail(batch_structure_error(std::move(document.error())));
  if (!envelope_values_are_valid(*document)) {
    return fail(
        error::new_app_error(ErrorCode::batch_malformed, "The batch version or timestamps are invalid."));
  }
  if (climbs_out(document->batch)) {
    return fail(error::new_app_error(ErrorCode::unsafe_path, "A relative batch path contains traversal."));
  }
  return std::move(*document);
}

Result<std::string> encode_batch_file(const BatchDocumentV1& document) {
  json::Writer w(json::Style::pretty);
  serialize_batch_document(w, document);
  std::string text = w.take();
  text.push_back('\n');
  // The line feed counts: 4,194,304 bytes of JSON become 4,194,305 here and are refused.
  if (text.size() > kBatchFileLimit) return fail(batch_too_large_error());
  return text;
}

BatchDocumentV1 new_batch_document(BatchSnapshot batch, std::string created_at, std::string modified_at) {
  BatchDocumentV1 document;
  // Assigns the base part only; the batch is moved in separately below.
  static_cast<DocumentEnvelope&>(document) =
      new_document_envelope(kBatchFormat, kBatchSchemaVersion, std::move(created_at), std::move(modified_at));
  document.batch = std::move(batch);
  return document;
}

}  // namespace velloquin::model
