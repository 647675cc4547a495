#pragma once

#include <string_view>
#include <vector>

namespace velloquin::commands {

// The interface's command names that this build does not answer yet, one a line. Until a command's body
// exists its name is not in the table and is answered "Command <name> not found" like any other unknown
// name; the change that adds it to the table takes it off this list. The dispatcher test holds the table
// and this list to the interface's twenty names.
inline const std::vector<std::string_view> kCommandsStillToBuild = {
};

}  // namespace velloquin::commands
