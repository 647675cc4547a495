#pragma once

// Test support: the install's file operations, recorded, with any one of them made to fail.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export/file_ops.hpp"

namespace velloquin::export_::testing {

enum class Op { rename, remove, sync_directory };

struct Call {
  Op op;
  std::filesystem::path from;  // the removed or flushed path for remove and sync_directory
  std::filesystem::path to;
};

// Wraps the real operations. `fault` sees every call before it runs and may answer a failure
// instead (or act on the disk itself, to stage a race).
class ScriptedOps {
 public:
  using Fault = std::function<std::optional<error::IoError>(const Call&)>;

  ScriptedOps() {
    ops_.rename = [this](const std::filesystem::path& from, const std::filesystem::path& to,
                         platform::RenameTarget target) -> platform::IoStatus {
      if (auto failed = record({Op::rename, from, to})) return platform::io_fail(std::move(*failed));
      return default_file_ops().rename(from, to, target);
    };
    ops_.remove = [this](const std::filesystem::path& path) -> platform::IoStatus {
      if (auto failed = record({Op::remove, path, {}})) return platform::io_fail(std::move(*failed));
      return default_file_ops().remove(path);
    };
    ops_.sync_directory = [this](const std::filesystem::path& path) -> platform::IoStatus {
      if (auto failed = record({Op::sync_directory, path, {}})) return platform::io_fail(std::move(*failed));
      return default_file_ops().sync_directory(path);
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
