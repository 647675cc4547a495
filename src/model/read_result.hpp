#pragma once

#include <expected>
#include <string>

namespace velloquin::model {

// A record read from a tree (a command's arguments, or a buffered document member), or the one reading
// error that ended the read. Errors of text input carry a position instead (json::ReadResult).
template <class T>
using ReadResult = std::expected<T, std::string>;

}  // namespace velloquin::model
