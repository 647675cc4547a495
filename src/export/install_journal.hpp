#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"

// The names an install may back outputs up under, written into its staging folder before the first
// backup exists, so that what a killed install left beside its destinations can be put right by
// the next install into that folder (see leftover_recovery.hpp).
namespace velloquin::export_ {

inline constexpr std::string_view kInstallJournalFileName = "install-journal";

// One output's backup name and destination name, both in the staging folder's own folder.
struct JournalEntry {
  std::string backup;
  std::string destination;

  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// Writes the entries, one "<backup>/<destination>" line each, and flushes them to the disk with
// the staging folder's entry for the file.
platform::IoStatus write_install_journal(const platform::DirectoryHandle& staging,
                                         const std::vector<JournalEntry>& entries);

// The entries of a staging folder's journal; none when it has none. Lines that do not name a
// backup and a plain destination name are skipped.
std::vector<JournalEntry> read_install_journal(const platform::DirectoryHandle& staging);

// Forgets the journal, so that nothing later acts on the backups it names.
platform::IoStatus remove_install_journal(const platform::DirectoryHandle& staging);

}  // namespace velloquin::export_
