/*
 * Runs child programs for tests, with chosen streams and added environment variables. run_program
 * opens the pipes and the input, has start_program spawn the child, drains both outputs to their
 * end and only then waits for the exit code. Waiting first could hang: a child blocked on a full
 * pipe never exits.
 */
#include "support/run_program.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace velloquin::testing {

namespace {

class Pipe {
 public:
  Pipe() {
    // Close-on-exec keeps these descriptors out of the child, which gets only the copies made by
    // dup2. Both ends are -1 on failure, so the destructor closes nothing.
    if (::pipe2(fds_, O_CLOEXEC) != 0) fds_[0] = fds_[1] = -1;
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  ~Pipe() {
    close_read();
    close_write();
  }
  bool ok() const { return fds_[0] >= 0; }
  int read_end() const { return fds_[0]; }
  int write_end() const { return fds_[1]; }
  void close_read() { close_fd(fds_[0]); }
  void close_write() { close_fd(fds_[1]); }

 private:
  static void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    // Marks the end as closed, so that the destructor does not close it a second time.
    fd = -1;
  }
  int fds_[2];
};

// Reads both streams until each reaches its end, so that neither can fill up and stall the child.
void drain(Pipe& out_pipe, Pipe& err_pipe, ProgramRun& run) {
  pollfd fds[2] = {{out_pipe.read_end(), POLLIN, 0}, {err_pipe.read_end(), POLLIN, 0}};
  std::string* sinks[2] = {&run.out, &run.err};
  int open_streams = 2;
  char buffer[65536];
  while (open_streams > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, not just POLLIN: a closed write end may report POLLHUP alone,
      // and the read then returns 0.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        // poll skips negative descriptors, so the finished stream stays quiet while the other is
        // read. The Pipe still owns the real descriptor and closes it.
        fds[i].fd = -1;
        --open_streams;
      }
    }
  }
}

}  // namespace

std::expected<pid_t, std::string> start_program(const std::vector<std::string>& argv, ChildStreams streams,
                                                const std::vector<std::string>& environment) {
  if (argv.empty()) return std::unexpected("no program");
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> variables;
  for (const std::string& v : environment) variables.push_back(const_cast<char*>(v.c_str()));
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& v) {
      const std::size_t name = v.find('=');
      // Whole names are compared: a given "PATH=/x" drops the inherited "PATH=/usr/bin" but keeps
      // "PATHS=1".
      return entry.substr(0, entry.find('=')) == std::string_view(v).substr(0, name);
    });
    if (!replaced) variables.push_back(*e);
  }
  variables.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, streams.in, 0);
  posix_spawn_file_actions_adddup2(&actions, streams.out, 1);
  posix_spawn_file_actions_adddup2(&actions, streams.err, 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), variables.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (spawned != 0)
    return std::unexpected(std::string("cannot start ") + argv[0] + ": " + std::strerror(spawned));
  return pid;
}

int wait_for_program(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child ended by a signal has no exit code and gives -1, as a failed wait does.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ProgramRun run_program(const std::vector<std::string>& argv, const std::string& stdin_path) {
  ProgramRun run;
  Pipe out_pipe;
  Pipe err_pipe;
  const int in = ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (!out_pipe.ok() || !err_pipe.ok() || in < 0) {
    if (in >= 0) ::close(in);
    run.start_error = "no pipes or no input";
    return run;
  }
  auto pid = start_program(argv, {.in = in, .out = out_pipe.write_end(), .err = err_pipe.write_end()});
  ::close(in);
  // The parent's copies of the write ends must go before draining, or the reads would never see
  // the end of the streams.
  out_pipe.close_write();
  err_pipe.close_write();
  if (!pid) {
    run.start_error = std::move(pid.error());
    return run;
  }
  drain(out_pipe, err_pipe, run);
  run.exit_code = wait_for_program(*pid);
  return run;
}

}  // namespace velloquin::testing
