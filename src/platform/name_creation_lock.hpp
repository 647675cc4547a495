#pragma once

#include <chrono>
#include <mutex>

namespace velloquin::platform {

// Held while a new name is made in the open folder `folder_fd`. The kernel makes names in one folder one
// at a time, and threads that wait for it spin on a core while the one making its name is running: eight
// workers each writing their frames into one folder spent more time spinning there than making names.
// Waiting here sleeps instead. Folders are told apart by their identity on the disk, so names in other
// folders are made meanwhile (two folders may share a lock now and then: they are only made one at a
// time then). The lock only saves work: whoever has waited kNameCreationPatience for it goes on without
// it, so a folder whose file system no longer answers holds up no other folder's names.
inline constexpr std::chrono::milliseconds kNameCreationPatience{50};
std::unique_lock<std::timed_mutex> lock_name_creation(int folder_fd);

}  // namespace velloquin::platform
