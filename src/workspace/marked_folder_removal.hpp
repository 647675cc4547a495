#pragma once

#include <filesystem>

#include "platform/io_result.hpp"

namespace velloquin::workspace {

// Removes a workspace folder with everything in it, its marker last. Until the rest is gone the folder
// still says that it is ours, so a removal cut short, by a failure or by the process being killed, leaves
// a marked folder that the next clean-up or start-up sweep recognises and finishes, never an unmarked one
// that nothing would remove again. Links are removed themselves, never followed; a link or file at `folder`
// itself is removed as it is. The first failure stops the removal; what was removed before it stays removed.
platform::IoStatus remove_marked_folder(const std::filesystem::path& folder);

}  // namespace velloquin::workspace
