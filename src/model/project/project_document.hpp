#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/reader_error.hpp"
#include "model/engine/descriptor.hpp"
#include "model/project/document_envelope.hpp"
#include "model/project/document_header.hpp"
#include "model/project/project_snapshot.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

inline constexpr std::string_view kProjectFormat = "com.dorva.velloquin.project";
inline constexpr std::uint32_t kProjectSchemaVersion = 1;

// The header of a project file is the one both documents share.
using ProjectHeader = DocumentHeader;

// A project file: the envelope, and the snapshot's nine members beside it in the same
// object (no nested "snapshot").
struct ProjectDocumentV1 : DocumentEnvelope {
  ProjectSnapshot snapshot{};

  friend bool operator==(const ProjectDocumentV1&, const ProjectDocumentV1&) = default;
};

inline constexpr std::string_view kProjectDocumentName = "ProjectDocumentV1";

// read_document_header under kProjectHeaderRules: a member read past nests no deeper than
// one that is read.
json::ReadResult<ProjectHeader> deserialize_project_header(std::string_view bytes);

// The strict read of the whole file. What is reported first when a file has several
// faults: the text's own errors, repeated and mistyped envelope members, in the order
// they stand; then the first absent envelope member; then the snapshot's failure;
// then the first member that is neither envelope nor snapshot ("unknown field `<key>`",
// no list); then text after the object. Faults found after the object was read
// carry the position just past its closing brace.
json::ReadResult<ProjectDocumentV1> deserialize_project_document(std::string_view bytes);

// The document as one object in the writer's (indented) style: the envelope members,
// then the snapshot's. No line feed after the closing brace.
void serialize_project_document(json::Writer& w, const ProjectDocumentV1& document);

}  // namespace velloquin::model
