#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text made from bytes that ought to be UTF-8 but need not be: a child's output, a path.
namespace velloquin::text {

// The bytes as UTF-8, every ill-formed sequence replaced by U+FFFD: one replacement for each maximal
// prefix of a well-formed sequence (a lead byte and the continuation bytes it allows), and one for each
// byte that starts no sequence at all. Well-formed text comes back unchanged.
std::string lossy_utf8(std::string_view bytes);

// A path's bytes as text the same way: records and replies hold paths as text.
std::string lossy_path_text(const std::filesystem::path& path);

}  // namespace velloquin::text
