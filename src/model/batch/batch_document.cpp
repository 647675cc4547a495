/*
 * Reads and writes the JSON text of a batch file. A full read takes the envelope, buffers the
 * object's other members and builds the batch from that buffer.
 */
#include "model/batch/batch_document.hpp"

#include "json/writer.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "model/engine/flat_reader.hpp"

namespace velloquin::model {

json::ReadResult<BatchHeader> deserialize_batch_header(std::string_view bytes) {
  return read_document_header(bytes, kBatchHeaderRules);
}

json::ReadResult<BatchDocumentV1> deserialize_batch_document(std::string_view bytes) {
  json::Reader r(bytes);
  BatchDocumentV1 document;
  json::BufferedObject entries;
  if (auto s = read_document_object(r, kBatchDocumentName, document, entries); !s) {
    return std::unexpected(std::move(s.error()));
  }
  auto batch = batch_snapshot_from_flat_map(entries);
  // The object has already been read by now, so the error gets the reader's current position, not
  // the faulty member's.
  if (!batch) return std::unexpected(r.error_here(std::move(batch.error())));
  // Must follow the batch conversion: before it, "defaults" and "jobs" would still count as left
  // over.
  if (auto left = engine::leftover_member(entries)) return std::unexpected(r.error_here(std::move(*left)));
  if (auto s = r.finish(); !s) return std::unexpected(std::move(s.error()));
  document.batch = std::move(*batch);
  return document;
}

void serialize_batch_document(json::Writer& w, const BatchDocumentV1& document) {
  w.begin_object();
  write_document_envelope(w, document);
  serialize_batch_snapshot_fields(w, document.batch);
  w.end_object();
}

}  // namespace velloquin::model
