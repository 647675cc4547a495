#pragma once

#include "export/install/file_ops.hpp"
#include "platform/directory_handle.hpp"

namespace velloquin::export_ {

// Puts right what killed installs left in `folder`, before a new install there checks its targets:
// every staging folder ".velloquin-stage-<uuid>" whose maker has ended (staging_owner.hpp) is taken over
// and settled by its journal (install_journal.hpp), so that each set of outputs stands all old or all
// new:
// - no journal: the install had moved nothing; the staging folder goes;
// - a journal without its commit record: the install is rolled back, last output first, each output's
//   stage read off the disk (stage_on_disk): the old output back at its destination, the new one, and
//   the staging folder, gone; an output where nothing was before is removed;
// - a committed journal: every output is in place; only its backups go, then the staging folder;
// - a journal whose install answered for what it left (its end record): the backups keep their names;
//   only the staging folder goes.
// An empty staging folder goes at once. Staging folders of live installs, journals that cannot be read,
// and outputs that are not as the install could have left them are never touched.
//
// Best effort: what cannot be put right stays as it is for a later try (a staging folder is kept
// while an output it names could not be dealt with), and nothing is reported.
void recover_install_leftovers(const platform::DirectoryHandle& folder,
                               const FileOps& ops = default_file_ops());

}  // namespace velloquin::export_
