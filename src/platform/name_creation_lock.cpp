/*
 * Picks one of a fixed set of process-wide timed mutexes from a folder's inode and device numbers,
 * so different descriptors of one folder share a lock.
 */
#include "platform/name_creation_lock.hpp"

#include <sys/stat.h>

#include <array>
#include <cstddef>
#include <functional>

namespace velloquin::platform {
namespace {

constexpr std::size_t kLocks = 64;

std::array<std::timed_mutex, kLocks>& locks() {
  static std::array<std::timed_mutex, kLocks> all;
  return all;
}

}  // namespace

std::unique_lock<std::timed_mutex> lock_name_creation(int folder_fd) {
  struct stat st {};
  std::size_t slot = 0;
  if (::fstat(folder_fd, &st) == 0) {
    slot = std::hash<unsigned long long>{}(static_cast<unsigned long long>(st.st_ino) * 1'000'003ULL ^
                                           static_cast<unsigned long long>(st.st_dev)) %
           kLocks;
  }
  // May return without owning the mutex once the patience runs out.
  return std::unique_lock(locks()[slot], kNameCreationPatience);
}

}  // namespace velloquin::platform
