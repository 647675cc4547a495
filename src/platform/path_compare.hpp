#pragma once

#include <filesystem>
#include <optional>

namespace velloquin::platform {

// Paths compared component by component, never as text prefixes, so that
// "/a/bc" does not lie under "/a/b". Meant for canonical forms; empty and "."
// components are ignored, ".." is compared like any name.

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b);

// True when `path` is `root` or lies below it.
bool path_is_within(const std::filesystem::path& path, const std::filesystem::path& root);

// What remains of `path` after the components of `root`; empty when they are the same
// path; nothing when `root` is not a prefix of `path`.
std::optional<std::filesystem::path> path_below(const std::filesystem::path& path,
                                                const std::filesystem::path& root);

}  // namespace velloquin::platform
