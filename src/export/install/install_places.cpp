/*
 * Resolves each path of an install to a name inside an open folder, reusing the caller's handles
 * and those opened before.
 */
#include "export/install/install_places.hpp"

namespace velloquin::export_ {

bool Place::holds_folder() const {
  auto status = folder->status(name);
  return status && status->kind == platform::FileKind::directory;
}

platform::IoResult<Place> InstallFolders::place(const std::filesystem::path& path) {
  // A bare name such as "sheet.png" has an empty parent, which stands for the current folder.
  const std::filesystem::path parent = path.parent_path().empty() ? "." : path.parent_path();
  const auto at = [&](const platform::DirectoryHandle& folder) { return Place{&folder, path.filename(), path}; };
  if (parent == staging_.path) return at(staging_.folder);
  if (parent == staging_.parent.path()) return at(staging_.parent);
  for (const auto& other : others_) {
    if (other->path() == parent) return at(*other);
  }
  auto opened = platform::DirectoryHandle::open(parent);
  if (!opened) return platform::io_fail(std::move(opened.error()));
  // A Place points at its handle, so each handle is allocated by itself and stays put when the
  // vector grows.
  others_.push_back(std::make_unique<platform::DirectoryHandle>(std::move(*opened)));
  return at(*others_.back());
}

}  // namespace velloquin::export_
