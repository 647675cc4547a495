/*
 * Splits an execvp-style start around the fork: the candidate paths are built before it, where
 * allocating is allowed, and the child only walks the finished array. A child that cannot exec
 * writes its error to a descriptor, which the parent reads to learn the outcome.
 */
#include "platform/process/program_exec.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace velloquin::platform {

std::vector<std::string> program_candidates(const std::string& name) {
  if (name.find('/') != std::string::npos) return {name};
  const char* path_env = std::getenv("PATH");
  const std::string_view search = path_env != nullptr ? path_env : "/bin:/usr/bin";
  std::vector<std::string> candidates;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = search.find(':', start);
    // For the last folder `colon` is npos, and substr clamps the huge length to the rest. PATH
    // "/bin::/opt" and name "ls" give /bin/ls, ls, /opt/ls.
    const std::string_view folder = search.substr(start, colon - start);
    candidates.push_back(folder.empty() ? name : std::string(folder) + "/" + name);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return candidates;
}

void reset_signals_for_exec() noexcept {
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  sigemptyset(&default_action.sa_mask);
  // SIGKILL and SIGSTOP refuse a new action, so failures are ignored.
  for (int sig = 1; sig < NSIG; ++sig) (void)::sigaction(sig, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

int exec_first_runnable(const char* const* paths, std::size_t count, char* const* argv,
                        char* const* envp) noexcept {
  int failure = ENOENT;
  bool refused = false;
  for (std::size_t i = 0; i < count; ++i) {
    ::execve(paths[i], argv, envp);
    failure = errno;
    if (failure == EACCES) {
      refused = true;
      continue;
    }
    if (failure == ENOENT || failure == ENOTDIR || failure == ESTALE || failure == ENODEV ||
        failure == ETIMEDOUT) {
      continue;
    }
    break;
  }
  // EACCES followed by ENOENT answers EACCES; EACCES followed by ENODEV answers ENODEV. With no
  // paths the answer is the initial ENOENT.
  return refused && (failure == ENOENT || failure == ENOTDIR) ? EACCES : failure;
}

std::size_t read_child_report(int fd, void* bytes, std::size_t size) noexcept {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = ::read(fd, static_cast<char*>(bytes) + got, size - got);
    if (n < 0 && errno == EINTR) continue;
    // End of file and a read error both stop here; the caller sees only a short count.
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

void report_and_exit(int fd, const void* bytes, std::size_t size) noexcept {
  (void)!::write(fd, bytes, size);
  ::_exit(127);
}

}  // namespace velloquin::platform
