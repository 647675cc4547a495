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

// The per-user data folder: $XDG_DATA_HOME, else $HOME/.local/share. Empty as above.
std::optional<std::filesystem::path> user_data_folder();

// The user's home folder ($HOME), when it is an absolute path.
std::optional<std::filesystem::path> home_folder();

// The folder for temporary files: $TMPDIR when it is an absolute path, else /tmp.
std::filesystem::path temporary_folder();

}  // namespace velloquin::platform
