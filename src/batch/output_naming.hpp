#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "model/batch/batch_snapshot.hpp"

// How a batch job's outputs are named: the template filled in, then made safe as a file
// name on every system the outputs may travel to (Windows' rules are the strictest).
namespace velloquin::batch {

// The template with its tokens replaced, each token's occurrences all at once, left to
// right, in this order: {source} by source_name_token of the job's sources, {index} by
// the 1-based job number, {date} by the defaults' frozen date, {project} by the job's
// project name (empty stays empty), or "project" when it has none. A token text that an
// earlier value brings in is replaced by a later pass.
std::string render_batch_base_name(std::string_view naming_template, const model::BatchJobSnapshot& job,
                                   const model::BatchDefaults& defaults, std::uint64_t job_number);

// The file stem of the first source path as stored: its last component without the final
// extension, where a leading dot starts no extension ('archive.tar.gz' gives
// 'archive.tar', '.hidden' stays whole). "source" when the path has no last name (it is
// empty, a bare root, or ends in "..") or the list is empty.
std::string source_name_token(const std::vector<std::string>& source_paths);

// The base name the outputs get: a NUL is refused (batch_output_unsafe "An output name
// contains an invalid control character."); the other control characters and
// " * / : < > ? \ | become "_"; white space at both ends and trailing dots and blanks go;
// what is left empty (or "." or "..") becomes "output"; a reserved device name (CON,
// PRN, AUX, NUL, COM1-9, LPT1-9, before the first dot, any letter case) gets a leading
// "_"; and at most kMaxNameCharacters characters are kept.
Result<std::string> make_safe_base_name(std::string_view raw_name);

}  // namespace velloquin::batch
