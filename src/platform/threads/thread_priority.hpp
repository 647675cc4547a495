#pragma once

namespace velloquin::platform {

// Makes the calling thread yield the processor to the rest of the machine (the highest nice value):
// for work that only runs ahead of a child process, so that the child keeps its own pace when every
// core is busy. Nothing that can be observed depends on it; a refusal is ignored.
void yield_this_thread_to_others() noexcept;

}  // namespace velloquin::platform
