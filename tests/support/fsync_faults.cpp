/*
 * Puts its own fsync in front of the C library's for the whole program, steered by one shared
 * Recorder that a living FsyncFaults switches on. There is one recorder per process, so a second
 * FsyncFaults would clear the first one's lists, and the end of either stops the recording for
 * both.
 */
#include "support/fsync_faults.hpp"

#include <cerrno>
#include <mutex>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace velloquin::testing {
namespace {

struct Recorder {
  std::mutex lock;
  bool active = false;
  FsyncFailing failing;
  std::vector<std::filesystem::path> files;
  std::vector<std::filesystem::path> folders;
};

// Never destroyed: a flush may come after static destruction has begun.
Recorder& recorder() {
  static Recorder* r = new Recorder;
  return *r;
}

std::filesystem::path path_of(int fd) {
  char buffer[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer);
  return n > 0 ? std::filesystem::path(std::string(buffer, static_cast<std::size_t>(n)))
               : std::filesystem::path();
}

}  // namespace

FsyncFaults::FsyncFaults(FsyncFailing failing) {
  Recorder& r = recorder();
  std::lock_guard guard(r.lock);
  r.active = true;
  r.failing = failing;
  r.files.clear();
  r.folders.clear();
}

FsyncFaults::~FsyncFaults() {
  Recorder& r = recorder();
  std::lock_guard guard(r.lock);
  r.active = false;
}

std::vector<std::filesystem::path> FsyncFaults::synced_files() const {
  std::lock_guard guard(recorder().lock);
  return recorder().files;
}

std::vector<std::filesystem::path> FsyncFaults::synced_folders() const {
  std::lock_guard guard(recorder().lock);
  return recorder().folders;
}

}  // namespace velloquin::testing

extern "C" int fsync(int fd) {
  using velloquin::testing::recorder;
  {
    auto& r = recorder();
    std::lock_guard guard(r.lock);
    if (r.active) {
      struct stat st {};
      // A descriptor that fstat cannot read counts as a file.
      const bool folder = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
      // Logged before the fault is decided, so the lists hold failed flushes too.
      const std::filesystem::path path = velloquin::testing::path_of(fd);
      (folder ? r.folders : r.files).push_back(path);
      const bool named = r.failing.file_named.empty() || path.filename() == r.failing.file_named;
      // With files set and file_named "a.txt", flushing /x/a.txt fails while /x/b.txt goes on to
      // the disk; folders ignore the name.
      if (folder ? r.failing.folders : (r.failing.files && named)) {
        errno = EIO;
        return -1;
      }
    }
  }
  // Calling fsync by name would re-enter this function. The lock is already released, so a slow
  // flush holds up no other.
  return static_cast<int>(::syscall(SYS_fsync, fd));
}
