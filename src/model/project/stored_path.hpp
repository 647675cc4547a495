#pragma once

#include <string_view>

// What the file formats say about a stored path's text. Turning paths into their stored
// forms and back touches the disk and lives with the stores.
namespace velloquin::model::project {

// A relative path with a ".." component: refused in batch files, whose output roots
// and sources must not climb out of the folder they are stored against. "/" is the
// separator; doubled separators are one.
bool is_relative_with_traversal(std::string_view path);

}  // namespace velloquin::model::project
