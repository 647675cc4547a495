#pragma once

#include <compare>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace velloquin::media {

// Orders texts the way a person counts: img2 before img10. Both texts are read as UTF-8
// (a malformed sequence reads as U+FFFD). White space between tokens is ignored; runs of
// ASCII digits without a leading zero compare by value (length first), runs where either
// side starts with 0 compare digit by digit as fractions (05 before 5, 015 before 12);
// every other character compares by code point, without case folding.
std::strong_ordering natural_compare(std::string_view a, std::string_view b);

// The key a path is ordered by: the whole path as text (lossy UTF-8) with A to Z turned
// into a to z and every other character unchanged.
std::string path_order_key(const std::filesystem::path& path);

// Stable sort by natural_compare of the order keys: paths whose keys compare equal keep
// their input order.
void sort_paths_naturally(std::vector<std::filesystem::path>& paths);

}  // namespace velloquin::media
