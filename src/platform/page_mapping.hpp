#pragma once

#include <cstddef>

namespace velloquin::platform {

// Memory for one large buffer, mapped from the system on its own and given back on its own: null when
// the system refuses it. The mapping starts on a large-page boundary (2 MiB here), is advised to be
// backed by large pages and is faulted in at once, so that a fresh buffer costs a few large-page faults
// instead of one fault for every 4 KiB page; each fault is dear, and dearer still in a virtual machine.
// The system hands out cleared pages either way.
void* map_pages(std::size_t bytes) noexcept;

// Address room for many buffers carved out of it, mapped as map_pages maps, on a large-page boundary and
// advised to be backed by large pages, but not faulted in: a large page comes when something in it is
// first touched, and the room nothing touches costs nothing. Null when the system refuses it.
void* reserve_large_pages(std::size_t bytes) noexcept;

// Gives back what map_pages answered for the same `bytes`, or any part of what reserve_large_pages
// answered that starts and ends on a small-page boundary.
void unmap_pages(void* pages, std::size_t bytes) noexcept;

}  // namespace velloquin::platform
