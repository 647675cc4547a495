#pragma once

// Test support: the automation host run as a child process and talked to line by line, so that a
// test can wait for one reply before it sends the next call (the host runs calls concurrently).

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/automation_host.hpp"
#include "support/run_program.hpp"

namespace velloquin::commands::testing {

class AutomationSession {
 public:
  // Standard error goes to `stderr_path`, so that a chatty child can never stall on a full pipe;
  // `environment` ("NAME=value" each) is the host's besides this process's own.
  explicit AutomationSession(const std::string& stderr_path,
                             const std::vector<std::string>& environment = {}) {
    // Input through a socket rather than a pipe, so that writing to a host that died fails with EPIPE
    // instead of raising SIGPIPE in the test.
    int in[2], out[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, in) != 0) return;
    if (::pipe2(out, O_CLOEXEC) != 0) {
      ::close(in[0]), ::close(in[1]);
      return;
    }
    const int err = ::open(stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    auto started = velloquin::testing::start_program({velloquin::testing::automation_program()},
                                                     {.in = in[1], .out = out[1], .err = err}, environment);
    if (err >= 0) ::close(err);
    ::close(in[1]);
    ::close(out[1]);
    to_child_ = in[0];
    from_child_ = out[0];
    if (started) pid_ = *started;
  }
  AutomationSession(const AutomationSession&) = delete;
  AutomationSession& operator=(const AutomationSession&) = delete;
  ~AutomationSession() {
    close_input();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      velloquin::testing::wait_for_program(pid_);
    }
    if (from_child_ >= 0) ::close(from_child_);
  }

  bool started() const { return pid_ > 0; }
  int pid() const { return pid_; }

  // Ends the host at once, as a crash or the user would, and reaps it.
  void kill_now() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    velloquin::testing::wait_for_program(pid_);
    pid_ = -1;
  }

  bool send(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::send(to_child_, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  }

  // The next line the host writes, or nothing when it ends or stays silent for a minute.
  std::optional<std::string> read_line() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      if (const std::size_t end = buffer_.find('\n'); end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{from_child_, POLLIN, 0};
      const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(from_child_, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Ends the input without waiting: the host exits once every reply due is out.
  void end_input() { close_input(); }

  // Ends the input and waits for the host to exit; its exit code, or -1.
  int finish() {
    close_input();
    if (pid_ <= 0) return -1;
    const int code = velloquin::testing::wait_for_program(pid_);
    pid_ = -1;
    return code;
  }

 private:
  void close_input() {
    if (to_child_ >= 0) ::close(to_child_);
    to_child_ = -1;
  }

  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

}  // namespace velloquin::commands::testing
