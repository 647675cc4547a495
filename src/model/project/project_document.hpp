#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/reader_error.hpp"
#include "model/engine/descriptor.hpp"
#include "model/project/document_envelope.hpp"
#include "model/project/project_snapshot.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

inline constexpr std::string_view kProjectFormat = "com.dorva.velloquin.project";
inline constexpr std::uint32_t kProjectSchemaVersion = 1;

// The loose first read of a project file, which tells a file of another kind or
// version from a broken one before the strict read. Absent and null give none.
struct ProjectHeader {
  std::optional<std::string> format{};
  std::optional<std::uint32_t> schemaVersion{};

  friend bool operator==(const ProjectHeader&, const ProjectHeader&) = default;
};

template <>
struct RecordTraits<ProjectHeader> {
  static constexpr std::string_view name = "ProjectHeader";
  static constexpr auto fields =
      std::make_tuple(engine::field("format", &ProjectHeader::format),
                      engine::field("schemaVersion", &ProjectHeader::schemaVersion));
};

// A project file: the envelope, and the snapshot's nine members beside it in the same
// object (no nested "snapshot").
struct ProjectDocumentV1 : DocumentEnvelope {
  ProjectSnapshot snapshot{};

  friend bool operator==(const ProjectDocumentV1&, const ProjectDocumentV1&) = default;
};

inline constexpr std::string_view kProjectDocumentName = "ProjectDocumentV1";

// The whole file's bytes: one object (or the array [format, schemaVersion]) followed
// only by whitespace; "format" and "schemaVersion" typed and at most once each, every
// other member skipped unread.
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
