#pragma once

#include <string_view>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// The desktop's opener on this platform is `xdg-open`, given the target as its one argument
// and left to run on its own (see launch_detached): a URL goes to its scheme's default
// handler, a file to its default application, a folder to the file manager.
inline constexpr std::string_view kSystemOpenerProgram = "xdg-open";

// What a call answers when the opener program cannot be found.
inline constexpr std::string_view kOpenerMissingText = "The system opener xdg-open is not installed.";

IoStatus open_with_system_handler(std::string_view target);

// Shows an existing file or folder in the file manager: the folder that holds it is opened.
// A path that does not exist (or cannot be resolved) is reported with the system's reason.
IoStatus reveal_in_file_manager(std::string_view path);

}  // namespace velloquin::platform
