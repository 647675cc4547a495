#pragma once

#include "platform/directory_handle.hpp"

namespace velloquin::export_ {

// Puts right what killed exports and installs left in `folder`, before a new one begins there:
// every staging folder ".velloquin-stage-<uuid>" whose owner has ended (staging_owner.hpp) is
// removed, once each backup its journal names (install_journal.hpp) has been restored to its
// destination where that is missing, or removed where the destination is there. Staging folders of
// live exports, and backups that no journal of an ended install names, are never touched.
//
// Best effort: what cannot be put right stays as it is for a later try (a staging folder is kept
// while a backup it names could not be dealt with), and nothing is reported.
void recover_install_leftovers(const platform::DirectoryHandle& folder);

}  // namespace velloquin::export_
