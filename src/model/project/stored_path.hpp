#pragma once

#include <string_view>

// What the file formats say about a stored path's text. Turning paths into their stored
// forms and back touches the disk and lives with the stores.
namespace velloquin::model::project {

// A path that could lead out of the folder it is stored against: refused in batch
// files, whose output roots and sources must stay inside it unless they are absolute.
// Batch files travel between systems, so both "/" and "\" separate components, and a
// path is absolute when it starts with "/", with "\\" (a share or device), or with a
// drive letter, a colon and a separator. Any other path climbs out when one of its
// components is "..", when it starts with a single "\" (the root of the current
// drive), or when it is a drive letter and colon without a separator ("C:name", relative
// to that drive's current folder). An empty path stays inside.
bool is_relative_with_traversal(std::string_view path);

}  // namespace velloquin::model::project
