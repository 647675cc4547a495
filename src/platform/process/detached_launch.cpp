#include "platform/process/detached_launch.hpp"

#include "platform/process/spawn_setup.hpp"

#include <cerrno>
#include <csignal>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velloquin::platform {
namespace {

constexpr const char* kDevNull = "/dev/null";

// 0 or the error number.
int prepare(SpawnSetup& setup) {
  if (!setup.ready()) return ENOMEM;
  for (const int fd : {0, 1, 2}) {
    const int flags = fd == 0 ? O_RDONLY : O_WRONLY;
    if (int e = ::posix_spawn_file_actions_addopen(setup.actions(), fd, kDevNull, flags, 0); e != 0) return e;
  }
  // Descriptors of libraries that do not mark theirs close-on-exec stay behind too.
  if (int e = ::posix_spawn_file_actions_addclosefrom_np(setup.actions(), 3); e != 0) return e;
  // A session of its own: what it opens does not end with our terminal or our group.
  return setup.use_clean_signals(POSIX_SPAWN_SETSID);
}

void reap(std::future<pid_t> started) {
  const pid_t pid = started.get();
  if (pid <= 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

IoStatus launch_detached(std::string_view program, std::span<const std::string> arguments) {
  if (holds_nul(program, arguments)) return io_fail(error::IoError::from_errno(EINVAL));
  SpawnSetup setup;
  if (int e = prepare(setup); e != 0) return io_fail(error::IoError::from_errno(e));

  const std::string name(program);
  std::vector<char*> argv = argument_vector(name, arguments);

  // The reaper exists before the child does, so a child is never left without one.
  std::promise<pid_t> started;
  std::future<pid_t> pid_of_child = started.get_future();
  try {
    std::thread(reap, std::move(pid_of_child)).detach();
  } catch (const std::system_error& e) {
    return io_fail(error::IoError::from_errno(e.code().value() != 0 ? e.code().value() : EAGAIN));
  }
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, name.c_str(), setup.actions(), setup.attr(), argv.data(), environ);
  started.set_value(spawned == 0 ? pid : -1);
  if (spawned != 0) return io_fail(error::IoError::from_errno(spawned));
  return {};
}

}  // namespace velloquin::platform
