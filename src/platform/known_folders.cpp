#include "platform/known_folders.hpp"

#include <cstdlib>
#include <string_view>

namespace velloquin::platform {
namespace {

// The base-directory rules: an unset or empty variable takes the default, and a
// relative value is invalid and ignored. A relative HOME is refused as well, so that
// the folders never depend on the current working directory.
std::optional<std::filesystem::path> absolute_variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  std::string_view text(value);
  if (text.empty() || text.front() != '/') return std::nullopt;
  return std::filesystem::path(text);
}

std::optional<std::filesystem::path> xdg_folder(const char* variable, const char* home_default) {
  if (auto folder = absolute_variable(variable)) return folder;
  if (auto home = absolute_variable("HOME")) return *home / home_default;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> local_app_data_folder() {
  return xdg_folder("XDG_CACHE_HOME", ".cache");
}

std::optional<std::filesystem::path> roaming_app_data_folder() {
  return xdg_folder("XDG_CONFIG_HOME", ".config");
}

std::optional<std::filesystem::path> user_data_folder() {
  return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::optional<std::filesystem::path> home_folder() {
  return absolute_variable("HOME");
}

std::filesystem::path temporary_folder() {
  if (auto folder = absolute_variable("TMPDIR")) return *folder;
  return "/tmp";
}

}  // namespace velloquin::platform
