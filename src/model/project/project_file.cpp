/*
 * Turns file bytes into a checked document and back, with one size limit both ways. Decoding goes
 * from cheap to strict, and a failed step returns at once. The bytes are parsed twice, so that a
 * file of another kind or version is named as such before the strict read could call it malformed.
 */
#include "model/project/project_file.hpp"

#include "json/writer.hpp"

namespace velloquin::model {
namespace {

constexpr std::string_view kTooLarge = "The project exceeds the 1 MiB safety limit.";

AppError malformed(std::string_view message, const json::ReaderError& error) {
  return error::app_error_with_detail_string(ErrorCode::project_malformed, message, error.text());
}

}  // namespace

Result<ProjectDocumentV1> decode_project_file(std::string_view bytes) {
  // Exactly 1,048,576 bytes still pass; one more fails before any parsing.
  if (bytes.size() > kProjectFileLimit)
    return fail(error::new_app_error(ErrorCode::project_too_large, kTooLarge));
  auto header = deserialize_project_header(bytes);
  if (!header) return fail(malformed("The project is not valid JSON.", header.error()));
  // An empty optional is unequal to any value, so an absent format lands here without a separate
  // test.
  if (header->format != kProjectFormat) {
    return fail(
        error::new_app_error(ErrorCode::project_unsupported, "This is not a Velloquin project file."));
  }
  if (header->schemaVersion != kProjectSchemaVersion) {
    return fail(error::new_app_error(ErrorCode::project_unsupported,
                                     "This project schema version is not supported."));
  }
  auto document = deserialize_project_document(bytes);
  if (!document) return fail(malformed("The project structure is invalid.", document.error()));
  if (!envelope_values_are_valid(*document)) {
    return fail(
        error::new_app_error(ErrorCode::project_malformed, "The project version or timestamps are invalid."));
  }
  return std::move(*document);
}

Result<std::string> encode_project_file(const ProjectDocumentV1& document) {
  json::Writer w(json::Style::pretty);
  serialize_project_document(w, document);
  std::string text = w.take();
  // Added before the size check, so it counts: 1,048,576 bytes of JSON become 1,048,577 and are
  // refused.
  text.push_back('\n');
  if (text.size() > kProjectFileLimit)
    return fail(error::new_app_error(ErrorCode::project_too_large, kTooLarge));
  return text;
}

ProjectDocumentV1 new_project_document(ProjectSnapshot snapshot, std::string created_at,
                                       std::string modified_at) {
  ProjectDocumentV1 document;
  // Assigns just the base part; the snapshot is moved in afterwards.
  static_cast<DocumentEnvelope&>(document) =
      new_document_envelope(kProjectFormat, kProjectSchemaVersion, std::move(created_at), std::move(modified_at));
  document.snapshot = std::move(snapshot);
  return document;
}

}  // namespace velloquin::model
