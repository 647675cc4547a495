#pragma once

#include <string_view>
#include <vector>

#include "export/install/install_records.hpp"
#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"

// The journal of one install, in its staging folder (its text form: install_records.hpp). It is
// complete and on the disk before the install moves anything, and names every output's staged,
// incoming, destination and backup names, whether its destination existed and which file each output
// is; a commit record follows once every output is in place, and an end record when the install
// itself answered for what it could not put right. A later install into the folder reads it to put
// right what a killed one left (leftover_recovery.hpp).
namespace velloquin::export_ {

inline constexpr std::string_view kInstallJournalFileName = "install-journal";
// Where the journal is written before it is renamed in, whole.
inline constexpr std::string_view kInstallJournalDraftName = "install-journal.tmp";

// Writes the journal's text under the draft name and flushes it. A name the journal cannot hold is
// EINVAL, before anything is written.
platform::IoStatus write_journal_draft(const platform::DirectoryHandle& staging,
                                       const std::vector<JournalArtifact>& artifacts);
// Renames the draft over the journal, then flushes the staging folder's entries and those of the folder
// it lies in (`parent`), so that the journal, and the staging folder that holds it, are found again
// after a crash.
platform::IoStatus publish_journal(const platform::DirectoryHandle& staging,
                                   const platform::DirectoryHandle& parent);
// Adds a record (kJournalCommitRecord, kJournalEndedRecord) at the journal's end and flushes it.
platform::IoStatus append_journal_record(const platform::DirectoryHandle& staging, std::string_view record);

struct JournalReading {
  enum class State : std::uint8_t {
    // No journal: the install moved nothing.
    absent,
    // A journal that is no journal to act on, or that cannot be read: nothing may be touched.
    unreadable,
    read,
  };
  State state = State::absent;
  InstallJournal journal;
};
JournalReading read_install_journal(const platform::DirectoryHandle& staging);

}  // namespace velloquin::export_
