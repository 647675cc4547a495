#pragma once

// Test support: the install's file operations, recorded, with any one of them made to fail.

#include <cerrno>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/file_ops.hpp"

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
    ops_.rename = [this, exchange](const platform::DirectoryHandle& from_folder, const std::filesystem::path& from,
                                   const platform::DirectoryHandle& to_folder, const std::filesystem::path& to,
                                   platform::RenameTarget target) -> platform::IoStatus {
      const bool swap = target == platform::RenameTarget::exchange;
      if (auto failed = record({swap ? Op::exchange : Op::rename, from_folder.path() / from, to_folder.path() / to})) {
        return platform::io_fail(std::move(*failed));
      }
      if (swap && exchange == Exchange::refused) return platform::io_fail(error::IoError::from_errno(EINVAL));
      return default_file_ops().rename(from_folder, from, to_folder, to, target);
    };
    ops_.remove = [this](const platform::DirectoryHandle& folder,
                         const std::filesystem::path& name) -> platform::IoStatus {
      if (auto failed = record({Op::remove, folder.path() / name, {}})) return platform::io_fail(std::move(*failed));
      return default_file_ops().remove(folder, name);
    };
    ops_.sync_directory = [this](const platform::DirectoryHandle& folder) -> platform::IoStatus {
      if (auto failed = record({Op::sync_directory, folder.path(), {}})) return platform::io_fail(std::move(*failed));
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

}  // namespace velloquin::export_::testing
