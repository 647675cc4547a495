#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace velloquin::platform {

// Runs `work` on a new thread whose stack is `stack_bytes` long, named `name` (as far as
// the system takes it), and waits for that thread to end. Gives the system's reason when
// the thread cannot be created; `work` has then not run. Whatever `work` throws is its own
// business: it must not let anything escape, since the thread has no caller to give it to,
// and an escaping exception ends the thread's work there (it is swallowed).
std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                                    std::move_only_function<void()> work);

// The stack size of the calling thread, as the system reports it; empty when it cannot tell.
std::optional<std::size_t> current_thread_stack_size();

}  // namespace velloquin::platform
