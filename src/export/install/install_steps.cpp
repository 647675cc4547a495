#include "export/install/install_steps.hpp"

#include <fmt/format.h>

#include "platform/rename_path.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using platform::RenameTarget;

fs::path path_of(const platform::DirectoryHandle& folder, const fs::path& name) {
  return folder.path() / name;
}

bool holds_folder(const platform::DirectoryHandle& folder, const fs::path& name) {
  auto status = folder.status(name);
  return status && status->kind == platform::FileKind::directory;
}

// The new output, found under `name`, back under its staged name, to go with the staging folder; removed
// where it cannot go back.
void put_back_new(const ArtifactPlaces& at, const fs::path& name, const FileOps& ops, InstallIssues& issues) {
  if (ops.rename(*at.folder, name, *at.staging, at.staged, RenameTarget::must_not_exist)) return;
  if (auto removed = ops.remove(*at.folder, name); !removed)
    issues.add(path_of(*at.folder, name), removed.error());
}

// The old output, found under `from`, back at the destination, which holds nothing now. A folder is
// moved only where nothing is: a rename would swallow an empty folder that appeared there meanwhile.
void put_back_old(const ArtifactPlaces& at, const fs::path& from, const FileOps& ops, InstallIssues& issues) {
  const RenameTarget target =
      holds_folder(*at.folder, from) ? RenameTarget::must_not_exist : RenameTarget::replace_file;
  if (auto back = ops.rename(*at.folder, from, *at.folder, at.destination, target); !back) {
    issues.add(path_of(*at.folder, from), back.error());
  }
}

std::optional<FileIdentity> identity_of(const platform::DirectoryHandle& folder, const std::string& name) {
  auto status = folder.status(name);
  if (!status) return std::nullopt;
  return FileIdentity{status->device, status->inode};
}

}  // namespace

void InstallIssues::add(const fs::path& path, const error::IoError& failure) {
  if (!text_.empty()) text_ += "; ";
  text_ += fmt::format("{}: {}", text::lossy_path_text(path), failure.display());
}

void undo_stage(Stage stage, const ArtifactPlaces& at, const FileOps& ops, InstallIssues& issues) {
  switch (stage) {
    case Stage::staged:
      return;
    case Stage::incoming:
      put_back_new(at, at.incoming, ops, issues);
      return;
    case Stage::exchanged: {
      auto back = ops.rename(*at.folder, at.incoming, *at.folder, at.destination, RenameTarget::exchange);
      if (back) {
        put_back_new(at, at.incoming, ops, issues);
        return;
      }
      // The old output stays out of its place; under its backup name, where that can be.
      if (ops.rename(*at.folder, at.incoming, *at.folder, at.backup, RenameTarget::must_not_exist)) {
        issues.add(path_of(*at.folder, at.backup), back.error());
      } else {
        issues.add(path_of(*at.folder, at.incoming), back.error());
      }
      return;
    }
    case Stage::aside: {
      auto back = ops.rename(*at.folder, at.backup, *at.folder, at.destination, RenameTarget::exchange);
      if (back) {
        // The backup's name now holds the new output.
        put_back_new(at, at.backup, ops, issues);
        return;
      }
      if (!platform::exchange_refused(back.error())) {
        issues.add(path_of(*at.folder, at.backup), back.error());
        return;
      }
      // Where nothing can exchange, one after the other, as a two-pass install is undone.
      put_back_new(at, at.destination, ops, issues);
      put_back_old(at, at.backup, ops, issues);
      return;
    }
    case Stage::placed:
    case Stage::installed:
      put_back_new(at, at.destination, ops, issues);
      return;
    case Stage::backed_up:
      put_back_old(at, at.backup, ops, issues);
      return;
    case Stage::swapped_back:
      put_back_new(at, at.backup, ops, issues);
      return;
  }
}

std::optional<Stage> stage_on_disk(const JournalArtifact& artifact, const platform::DirectoryHandle& folder) {
  const auto backup = identity_of(folder, artifact.backup);
  const auto incoming = identity_of(folder, artifact.incoming);
  const auto destination = identity_of(folder, artifact.destination);
  const bool fresh_at_destination = destination == artifact.fresh;
  if (backup) {
    if (backup == artifact.fresh) {
      if (artifact.existed && destination == artifact.old_output) return Stage::swapped_back;
      return std::nullopt;
    }
    // Otherwise only the old output is ever given the backup name.
    if (!artifact.existed || backup != artifact.old_output) return std::nullopt;
    if (!destination) return Stage::backed_up;
    if (fresh_at_destination) return Stage::aside;
    return std::nullopt;
  }
  if (incoming) {
    if (incoming == artifact.fresh) return Stage::incoming;
    if (artifact.existed && incoming == artifact.old_output && fresh_at_destination) return Stage::exchanged;
    return std::nullopt;
  }
  if (fresh_at_destination) {
    // The new output where nothing was; where the old one was, it is gone, and no undo brings it back.
    if (artifact.existed) return std::nullopt;
    return Stage::placed;
  }
  return Stage::staged;
}

}  // namespace velloquin::export_
