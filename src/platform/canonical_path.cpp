#include "platform/canonical_path.hpp"

#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>

#include <fcntl.h>

#include "platform/descriptor_path.hpp"
#include "platform/native_path.hpp"

namespace velloquin::platform {
namespace {

IoResult<std::filesystem::path> resolved_by_components(const char* native) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(native, nullptr), &std::free);
  if (!resolved) return io_fail_last();
  return std::filesystem::path(resolved.get());
}

// The name the system gives the file it reached by the path, when that is the canonical form: absolute,
// of a file that still exists, and no longer than a path may be.
std::optional<std::filesystem::path> resolved_by_system(const char* native) {
  // O_PATH opens nothing for reading: no FIFO is waited on, no device is touched, no permission beyond
  // searching the folders is needed, as for realpath.
  const FileDescriptor reached(::open(native, O_PATH | O_CLOEXEC));
  if (!reached.valid()) return std::nullopt;
  auto location = descriptor_path(reached);
  if (!location) return std::nullopt;
  const std::string& text = location->native();
  constexpr std::string_view kRemoved = " (deleted)";
  if (text.empty() || text.front() != '/' || text.size() >= PATH_MAX || text.ends_with(kRemoved))
    return std::nullopt;
  return std::move(*location);
}

}  // namespace

IoResult<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  // One open and one read of the descriptor's name instead of a look at every component of the path; on
  // any doubt, and for every failure and its error, the component walk answers.
  if (auto resolved = resolved_by_system(*native)) return std::move(*resolved);
  return resolved_by_components(*native);
}

}  // namespace velloquin::platform
