#pragma once

#include <cstddef>

namespace velloquin::platform {

// Memory for one large buffer, mapped from the system on its own and given back on its own: null when
// the system refuses it. The mapping starts on a large-page boundary (2 MiB here), is advised to be
// backed by large pages and is faulted in at once, so that a fresh buffer costs a few large-page faults
// instead of one fault for every 4 KiB page; each fault is dear, and dearer still in a virtual machine.
// The system hands out cleared pages either way.
void* map_pages(std::size_t bytes) noexcept;

// Gives back what map_pages answered for the same `bytes`.
void unmap_pages(void* pages, std::size_t bytes) noexcept;

}  // namespace velloquin::platform
