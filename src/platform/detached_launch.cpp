/*
 * Starts a program that runs on independently of the caller, with its standard streams on the null
 * device and a session of its own. launch_detached checks the strings, lets SpawnSetup describe
 * the child, starts a detached reaper thread and only then spawns. A promise carries the child's
 * pid from the launching thread to the reaper, which waits for the child to exit.
 */
#include "platform/detached_launch.hpp"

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

constexpr const char* kNullDevice = "/dev/null";

bool has_nul(std::string_view text) {
  return text.find('\0') != std::string_view::npos;
}

// Owns the two posix_spawn objects. Each is destroyed only if its own init succeeded, and copying
// is off because two owners would destroy the same object twice.
class SpawnSetup {
 public:
  SpawnSetup() {
    actions_ok_ = ::posix_spawn_file_actions_init(&actions_) == 0;
    attr_ok_ = ::posix_spawnattr_init(&attr_) == 0;
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    if (actions_ok_) ::posix_spawn_file_actions_destroy(&actions_);
    if (attr_ok_) ::posix_spawnattr_destroy(&attr_);
  }

  // 0 or the error number.
  int prepare() {
    // The constructor cannot return an error, so a failed init is reported here, before either
    // object is used.
    if (!actions_ok_ || !attr_ok_) return ENOMEM;
    // The child carries out these actions in the order they are added: descriptors 0 to 2 are
    // opened first, then everything from 3 up is closed.
    if (int e = ::posix_spawn_file_actions_addopen(&actions_, 0, kNullDevice, O_RDONLY, 0); e != 0) return e;
    if (int e = ::posix_spawn_file_actions_addopen(&actions_, 1, kNullDevice, O_WRONLY, 0); e != 0) return e;
    if (int e = ::posix_spawn_file_actions_addopen(&actions_, 2, kNullDevice, O_WRONLY, 0); e != 0) return e;
    // Descriptors of libraries that do not mark theirs close-on-exec stay behind too.
    if (int e = ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3); e != 0) return e;
    // A session of its own: what it opens does not end with our terminal or our group.
    short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (int e = ::posix_spawnattr_setflags(&attr_, flags); e != 0) return e;
    sigset_t none;
    sigemptyset(&none);
    // Blocked and ignored signals survive an exec; without the empty mask and the default handlers
    // the program would inherit this process's choices.
    if (int e = ::posix_spawnattr_setsigmask(&attr_, &none); e != 0) return e;
    sigset_t all;
    sigfillset(&all);
    if (int e = ::posix_spawnattr_setsigdefault(&attr_, &all); e != 0) return e;
    return 0;
  }

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_{};
  posix_spawnattr_t attr_{};
  bool actions_ok_ = false;
  bool attr_ok_ = false;
};

// Blocks until launch_detached delivers the pid; -1 means nothing was spawned. A child that nobody
// waits for would stay a zombie until this process ends.
void reap(std::future<pid_t> started) {
  const pid_t pid = started.get();
  if (pid <= 0) return;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

IoStatus launch_detached(std::string_view program, std::span<const std::string> arguments) {
  // A C string ends at its first NUL, so "a\0b" would reach the program as "a"; such text is
  // refused instead.
  if (has_nul(program)) return io_fail(error::IoError::from_errno(EINVAL));
  for (const std::string& argument : arguments) {
    if (has_nul(argument)) return io_fail(error::IoError::from_errno(EINVAL));
  }
  SpawnSetup setup;
  if (int e = setup.prepare(); e != 0) return io_fail(error::IoError::from_errno(e));

  const std::string name(program);
  // The pointers borrow from `name` and `arguments`, which must outlive the spawn call. Two
  // arguments need four slots: the name, both arguments and the closing null.
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(name.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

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
  // Must be reached on failure too: a promise destroyed without a value makes get() throw in the
  // reaper, and an exception leaving a thread ends the process.
  started.set_value(spawned == 0 ? pid : -1);
  // posix_spawnp returns its error number rather than setting errno.
  if (spawned != 0) return io_fail(error::IoError::from_errno(spawned));
  return {};
}

}  // namespace velloquin::platform
