#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/io_result.hpp"

namespace velloquin::platform {

// Starts `program` with `arguments` (never through a shell; a bare name is looked up on PATH)
// and lets it run on its own: it is not waited for, and it outlives this process if it runs
// that long. Its standard input, output and error are the null device, it leads a session
// of its own with every signal at its default action and none blocked, and it inherits no
// descriptor of this process. A thread of its own reaps it when it ends, so the caller never
// waits and no zombie is left. A program that cannot be started is reported at once with the
// system's reason; so is a NUL byte in the program or an argument (EINVAL).
IoStatus launch_detached(std::string_view program, std::span<const std::string> arguments);

}  // namespace velloquin::platform
