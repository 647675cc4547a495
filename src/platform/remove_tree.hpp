#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Removes what `path` names: a folder with everything inside it, or a single file.
// Links are never followed: a link, at the top or anywhere inside, is removed itself
// and what it points to is left alone. The first failure stops the removal; what was
// removed before it stays removed.
IoStatus remove_tree(const std::filesystem::path& path);

}  // namespace velloquin::platform
