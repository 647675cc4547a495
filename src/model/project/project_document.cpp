/*
 * The strict read has two stages: the envelope is filled while the text is parsed and the other
 * members are buffered, then the snapshot is built from the buffer and a member it did not use is
 * refused.
 */
#include "model/project/project_document.hpp"

#include "json/writer.hpp"
#include "model/engine/flat_reader.hpp"
#include "model/project/project_snapshot_json.hpp"

namespace velloquin::model {

json::ReadResult<ProjectHeader> deserialize_project_header(std::string_view bytes) {
  return read_document_header(bytes, kProjectHeaderRules);
}

json::ReadResult<ProjectDocumentV1> deserialize_project_document(std::string_view bytes) {
  json::Reader r(bytes);
  ProjectDocumentV1 document;
  json::BufferedObject entries;
  if (auto s = read_document_object(r, kProjectDocumentName, document, entries); !s) {
    return std::unexpected(std::move(s.error()));
  }
  auto snapshot = project_snapshot_from_flat_map(entries);
  if (!snapshot) return std::unexpected(r.error_here(std::move(snapshot.error())));
  // Has to follow the snapshot read; before it, the snapshot's own members would still count as
  // left over.
  if (auto left = engine::leftover_member(entries)) return std::unexpected(r.error_here(std::move(*left)));
  if (auto s = r.finish(); !s) return std::unexpected(std::move(s.error()));
  document.snapshot = std::move(*snapshot);
  return document;
}

void serialize_project_document(json::Writer& w, const ProjectDocumentV1& document) {
  w.begin_object();
  // Takes the document as its DocumentEnvelope base.
  write_document_envelope(w, document);
  serialize_project_snapshot_fields(w, document.snapshot);
  w.end_object();
}

}  // namespace velloquin::model
