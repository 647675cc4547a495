#pragma once

// Test support: the install's file operations, recorded, with any one of them made to fail.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "export/install/file_ops.hpp"

namespace velloquin::export_::testing {

// An exchange (RenameTarget::exchange) is an operation of its own, so that the renames a test
// counts are the same whether or not the file system can exchange.
enum class Op { rename, remove, sync_directory, exchange };

struct Call {
  Op op;
  std::filesystem::path from;  // the removed or flushed path for remove and sync_directory
  std::filesystem::path to;
};

// Whether the file system the operations stand for can exchange two entries. Where it cannot, an
// install takes the two passes of backups and renames: what these tests were first written for.
enum class Exchange { refused, supported };

// Wraps the real operations. `fault` sees every call before it runs and may answer a failure
// instead (or act on the disk itself, to stage a race).
class ScriptedOps {
 public:
  using Fault = std::function<std::optional<error::IoError>(const Call&)>;

  explicit ScriptedOps(Exchange exchange = Exchange::refused) {
    ops_.rename = [this, exchange](
                      const platform::DirectoryHandle& from_folder, const std::filesystem::path& from,
                      const platform::DirectoryHandle& to_folder, const std::filesystem::path& to,
                      platform::RenameTarget target) -> platform::IoStatus {
      const bool swap = target == platform::RenameTarget::exchange;
      if (auto failed =
              record({swap ? Op::exchange : Op::rename, from_folder.path() / from, to_folder.path() / to})) {
        return platform::io_fail(std::move(*failed));
      }
      if (swap && exchange == Exchange::refused) return platform::io_fail(error::IoError::from_errno(EINVAL));
      return default_file_ops().rename(from_folder, from, to_folder, to, target);
    };
    ops_.remove = [this](const platform::DirectoryHandle& folder,
                         const std::filesystem::path& name) -> platform::IoStatus {
      if (auto failed = record({Op::remove, folder.path() / name, {}}))
        return platform::io_fail(std::move(*failed));
      return default_file_ops().remove(folder, name);
    };
    // The staging folder's removal is a removal like any other to these tests.
    ops_.remove_staging = [this](const platform::DirectoryHandle& folder,
                                 const std::filesystem::path& name) -> platform::IoStatus {
      if (auto failed = record({Op::remove, folder.path() / name, {}}))
        return platform::io_fail(std::move(*failed));
      return default_file_ops().remove_staging(folder, name);
    };
    ops_.sync_directory = [this](const platform::DirectoryHandle& folder) -> platform::IoStatus {
      if (auto failed = record({Op::sync_directory, folder.path(), {}}))
        return platform::io_fail(std::move(*failed));
      return default_file_ops().sync_directory(folder);
    };
  }
  ScriptedOps(const ScriptedOps&) = delete;
  ScriptedOps& operator=(const ScriptedOps&) = delete;

  const FileOps& ops() const { return ops_; }
  const std::vector<Call>& calls() const { return calls_; }
  void set_fault(Fault fault) { fault_ = std::move(fault); }

  std::vector<Call> calls_of(Op op) const {
    std::vector<Call> out;
    for (const Call& call : calls_) {
      if (call.op == op) out.push_back(call);
    }
    return out;
  }

 private:
  std::optional<error::IoError> record(Call call) {
    calls_.push_back(call);
    if (fault_) return fault_(calls_.back());
    return std::nullopt;
  }

  FileOps ops_;
  Fault fault_;
  std::vector<Call> calls_;
};

// Runs `body` in a child process that ends at once, as a SIGKILL would end it (no destructor runs, its
// locks drop), right before the first file operation, made through the operations it is given, for
// which `kill_before(call, n)` holds (n counting them from 1). Answers how many operations the child
// made when it ran to its end.
inline int run_killed_when(const std::function<bool(const Call&, int)>& kill_before, Exchange exchange,
                           const std::function<void(const FileOps&)>& body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    int calls = 0;
    ScriptedOps ops(exchange);
    ops.set_fault([&](const Call& call) -> std::optional<error::IoError> {
      if (kill_before(call, ++calls)) ::_exit(0);
      return std::nullopt;
    });
    body(ops.ops());
    (void)!::write(pipe_fds[1], &calls, sizeof calls);
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  int calls = -1;
  if (::read(pipe_fds[0], &calls, sizeof calls) != sizeof calls) calls = -1;
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return calls;
}

// What a forked child wrote into its pipe before it closed it, and how it ended.
struct ChildAnswer {
  std::string text;
  int status = 0;  // as waitpid reports it
};

// Reads the pipe's read end `from` until the child closes its end, closes it, and waits for the child.
inline ChildAnswer collect_child_answer(int from, pid_t child) {
  ChildAnswer answer;
  char chunk[512];
  for (ssize_t n; (n = ::read(from, chunk, sizeof chunk)) > 0;)
    answer.text.append(chunk, static_cast<std::size_t>(n));
  ::close(from);
  ::waitpid(child, &answer.status, 0);
  return answer;
}

// Runs `body` to its end in a child process, its operations failing as `fault` says, and answers the
// text `body` answers: what the install left is then that of a process that has ended.
inline std::string run_in_child(Exchange exchange, const ScriptedOps::Fault& fault,
                                const std::function<std::string(const FileOps&)>& body) {
  int pipe_fds[2];
  EXPECT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    ScriptedOps ops(exchange);
    ops.set_fault(fault);
    const std::string answer = body(ops.ops());
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  const ChildAnswer answer = collect_child_answer(pipe_fds[0], child);
  EXPECT_TRUE(WIFEXITED(answer.status) && WEXITSTATUS(answer.status) == 0);
  return answer.text;
}

// The same, killed right before the `kill_at`-th operation (0: never).
inline int run_killed(int kill_at, Exchange exchange, const std::function<void(const FileOps&)>& body) {
  return run_killed_when([kill_at](const Call&, int n) { return n == kill_at; }, exchange, body);
}

}  // namespace velloquin::export_::testing
