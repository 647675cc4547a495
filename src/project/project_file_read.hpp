#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "error/io_error.hpp"
#include "model/project/project_document.hpp"
#include "model/requests/project_stamp.hpp"

namespace velloquin::project {

struct ProjectFileRead {
  // The source paths exactly as stored: relative ones stay relative.
  model::ProjectDocumentV1 document;
  model::ProjectStamp stamp;
};

// "The project file could not be opened.": not_found for a file that does not exist,
// access_denied for every other failure, the system's text as detail.
AppError project_file_not_opened(error::IoError&& io);

// Reads, checks and stamps the project file at `canonical_path` (a link in its last
// component is not followed, so the file read is the one the path was resolved to). In
// this order: the file's metadata cannot be read, "The project file could not be
// opened." (not_found for a missing file, access_denied otherwise, the system's text as
// detail); a size above 1 MiB, project_too_large before the file is opened; a file that
// cannot be opened or read, or is not a regular file, filesystem_error; more than 1 MiB
// read (the file grew), project_too_large; then the document's own checks
// (decode_project_file), validate_project_snapshot, and the stamp from a second read.
// At most 1 MiB and one byte is ever read for the document.
Result<ProjectFileRead> read_project_file(const std::filesystem::path& canonical_path);

}  // namespace velloquin::project
