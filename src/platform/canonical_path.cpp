#include "platform/canonical_path.hpp"

#include <cstdlib>
#include <memory>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoResult<std::filesystem::path> canonicalize(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(*native, nullptr), &std::free);
  if (!resolved) return io_fail_last();
  return std::filesystem::path(resolved.get());
}

}  // namespace velloquin::platform
