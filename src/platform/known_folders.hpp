#pragma once

#include <filesystem>
#include <optional>

namespace velloquin::platform {

// The per-user local application data folder: $XDG_CACHE_HOME, else $HOME/.cache.
// Empty when neither gives an absolute path.
std::optional<std::filesystem::path> local_app_data_folder();

// The per-user roaming application data folder: $XDG_CONFIG_HOME, else $HOME/.config.
// Empty when neither gives an absolute path.
std::optional<std::filesystem::path> roaming_app_data_folder();

}  // namespace velloquin::platform
