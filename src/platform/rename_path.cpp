#include "platform/rename_path.hpp"

#include <cstdio>

#include <unistd.h>

#include "platform/native_path.hpp"

namespace velloquin::platform {

IoStatus rename_path(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto native_from = native_path(from);
  if (!native_from) return io_fail(std::move(native_from.error()));
  auto native_to = native_path(to);
  if (!native_to) return io_fail(std::move(native_to.error()));
  if (std::rename(*native_from, *native_to) != 0) return io_fail_last();
  return {};
}

IoStatus remove_file(const std::filesystem::path& path) {
  auto native = native_path(path);
  if (!native) return io_fail(std::move(native.error()));
  if (::unlink(*native) != 0) return io_fail_last();
  return {};
}

}  // namespace velloquin::platform
