#pragma once

#include <cstdint>
#include <string>

namespace velloquin::analysis {

// The decimal text of index + 1, the number a message shows for a frame. The index is the interface's own
// unsigned 64-bit value, so the largest one gives 18446744073709551616 rather than wrapping to 0.
std::string one_based_frame_number(std::uint64_t index);

}  // namespace velloquin::analysis
