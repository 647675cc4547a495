#pragma once

#include <string>
#include <string_view>
#include <vector>

// What the file formats say about a stored path's text. Turning paths into their stored
// forms and back touches the disk and lives with the stores.
namespace velloquin::model::project {

// Whether a stored path is absolute on this system: it starts with "/". Every other text,
// one that starts with a drive letter included, names something inside the folder the
// path is stored against, and is joined onto it when the document is read.
bool is_absolute_stored_path(std::string_view path);

// The names a relative stored path is joined onto its folder by, in order: its parts between
// "/" without the empty and "." ones, so that neither "./" nor a doubled "/" can make what
// follows them start at the root ("a//b", ".//x", "./" + "/srv/x" all stay inside the folder).
// ".." stays a name here; the stores decide what it may do. Nothing for "", "." or "./".
std::vector<std::string_view> relative_stored_parts(std::string_view path);

// The relative stored path as it is joined: relative_stored_parts separated by "/".
std::string normalized_relative_stored_path(std::string_view path);

// A path that could lead out of the folder it is stored against: refused in batch files,
// whose output roots and sources must stay inside it unless they are absolute. It judges the
// form the path is joined by (normalized_relative_stored_path), so what passes here is what
// lands inside the folder. Batch files travel between systems, so both "/" and "\" separate
// components. A relative path climbs out when one of its components is "..", when it starts
// with a single "\" (elsewhere the root of the current drive), or when it is a drive letter
// and a colon without a separator ("C:name", elsewhere relative to that drive's current
// folder). An empty path stays inside.
bool is_relative_with_traversal(std::string_view path);

}  // namespace velloquin::model::project
