#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "export/install/file_ops.hpp"
#include "export/install/install_records.hpp"
#include "platform/directory_handle.hpp"

// Where one output of an install stands, and how each of its steps is undone: shared by an install's
// own rollback, which knows its steps, and by the recovery of a killed install, which reads them off
// the disk with the install's journal (install_records.hpp).
namespace velloquin::export_ {

// The names of one output: `staged` in the folder it was staged in, the other three in its
// destination's folder.
struct ArtifactPlaces {
  const platform::DirectoryHandle* staging = nullptr;
  std::filesystem::path staged;
  const platform::DirectoryHandle* folder = nullptr;
  std::filesystem::path incoming;
  std::filesystem::path destination;
  std::filesystem::path backup;
};

// The stages of one output, in the order an install takes them. With exchange: staged, incoming,
// exchanged, aside (or placed, where nothing was at the destination); without (two passes): staged,
// backed_up, then installed (or staged, installed, where nothing was).
enum class Stage : std::uint8_t {
  // Nothing moved: the new output under its staged name, the destination as it was.
  staged,
  // The new output beside its destination, under its incoming name.
  incoming,
  // The new output at the destination, the old one under the incoming name.
  exchanged,
  // The new output at the destination, the old one under its backup name.
  aside,
  // The new output at a destination where nothing was.
  placed,
  // Two passes: the old output under its backup name, nothing at the destination.
  backed_up,
  // Two passes: the new output at the destination, renamed onto it.
  installed,
  // Only ever halfway through undoing `aside`: the old output back at its destination, the new one under
  // the backup name.
  swapped_back,
};

// Operations that failed while an install was undone or cleaned up: "<path>: <error>" joined by "; ",
// in the order they arose.
class InstallIssues {
 public:
  void add(const std::filesystem::path& path, const error::IoError& failure);
  bool empty() const { return text_.empty(); }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
};

// Undoes one stage: the new output goes back under its staged name (or, where that cannot be, is
// removed), the old one back to its destination, exchanging where it can, so that the destination
// holds a complete output at every instant. `backed_up` and `installed` undo only their own step (a
// two-pass install records both); every other stage is undone back to `staged`. What fails is added to
// `issues`, and an old output that cannot go back keeps a backup name where it can.
void undo_stage(Stage stage, const ArtifactPlaces& at, const FileOps& ops, InstallIssues& issues);

// The stage of a journaled output of a killed install, read off its folder by the identities the
// journal records; nothing when what is there is not what the install could have left (another
// program's work since), which is then left alone. A two-pass install's `installed` is answered as
// `aside` (the old output under its backup name, the new at the destination): its undo exchanges the
// two where it can, and renames them one after the other where it cannot.
std::optional<Stage> stage_on_disk(const JournalArtifact& artifact, const platform::DirectoryHandle& folder);

}  // namespace velloquin::export_
