#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Creates one folder; its parent must exist and the folder must not (EEXIST otherwise).
IoStatus create_directory(const std::filesystem::path& path);

// Creates a folder and every missing parent; an existing folder (or a link to one) is no error,
// an existing non-folder is (ENOTDIR).
IoStatus create_directories(const std::filesystem::path& path);

}  // namespace velloquin::platform
