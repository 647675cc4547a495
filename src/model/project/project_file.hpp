#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "model/project/project_document.hpp"

// A project file's bytes and the document they hold, with the store's size limit and
// the errors a user sees for a file that cannot be taken.
namespace velloquin::model {

// No project file is larger.
inline constexpr std::size_t kProjectFileLimit = 1'048'576;

// In this order: more than kProjectFileLimit bytes, project_too_large "The project
// exceeds the 1 MiB safety limit."; a failed header read, project_malformed "The
// project is not valid JSON."; a format other than the project's (absent included),
// project_unsupported "This is not a Velloquin project file."; a schema version other
// than 1 (absent included), project_unsupported "This project schema version is not
// supported."; a failed strict read, project_malformed "The project structure is
// invalid."; a blank application version or a timestamp that is not RFC 3339,
// project_malformed "The project version or timestamps are invalid.". The two read
// failures carry the reader's text, with its position, as their detail. The snapshot's
// content is the store's to judge.
Result<ProjectDocumentV1> decode_project_file(std::string_view bytes);

// The document as the file holds it: indented, one line feed after the closing brace,
// and never more than kProjectFileLimit bytes (project_too_large otherwise).
Result<std::string> encode_project_file(const ProjectDocumentV1& document);

// A document of this format and version around a snapshot.
ProjectDocumentV1 new_project_document(ProjectSnapshot snapshot, std::string created_at,
                                       std::string modified_at);

}  // namespace velloquin::model
