#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/reader_error.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "model/engine/descriptor.hpp"
#include "model/project/document_envelope.hpp"
#include "model/project/document_header.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

inline constexpr std::string_view kBatchFormat = "com.dorva.velloquin.batch";
inline constexpr std::uint32_t kBatchSchemaVersion = 1;

// The header of a batch file is the one both documents share.
using BatchHeader = DocumentHeader;

// A batch file: the envelope, and "defaults" and "jobs" beside it in the same object.
struct BatchDocumentV1 : DocumentEnvelope {
  BatchSnapshot batch{};

  friend bool operator==(const BatchDocumentV1&, const BatchDocumentV1&) = default;
};

inline constexpr std::string_view kBatchDocumentName = "BatchDocumentV1";

// read_document_header under kBatchHeaderRules: members read past may nest to any depth.
json::ReadResult<BatchHeader> deserialize_batch_header(std::string_view bytes);

// As deserialize_project_document, for a batch file: the body is read by
// batch_snapshot_from_flat_map, each job by the buffered rules (repeated keys refused,
// the order of the text deciding which fault is reported).
json::ReadResult<BatchDocumentV1> deserialize_batch_document(std::string_view bytes);

// The document as one indented object: the envelope, then "defaults" and "jobs". No
// line feed after the closing brace.
void serialize_batch_document(json::Writer& w, const BatchDocumentV1& document);

}  // namespace velloquin::model
