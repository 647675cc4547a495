#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The two small records a staging folder holds besides the staged outputs, in the text forms that a
// later install reads back after the one that wrote them was killed: the owner mark (staging_owner.hpp)
// and the install journal (install_journal.hpp). Text in, values out; nothing here touches the disk.
namespace velloquin::export_ {

// The owner mark: one line that names its form. A mark of this form is kept locked by its owner for as
// long as the staging folder is in use.
std::string owner_mark_text();
// The form that a mark's bytes name: 1 for owner_mark_text(); nothing for anything else (a mark cut
// short, one of an earlier form, another program's file).
std::optional<unsigned> owner_mark_form(std::string_view bytes);

// What names one file or folder itself on its volume, whatever path reaches it.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;

  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One output of an install, by its names: `staged` inside the staging folder, the others in the folder
// that holds the staging folder.
struct JournalArtifact {
  std::string staged;
  // Where the staged output waits beside its destination before the two trade places.
  std::string incoming;
  std::string destination;
  std::string backup;
  // Whether the destination was there when the journal was written, and what it was then: the old
  // output. `fresh` is the staged output, the new one. An output keeps its identity wherever the
  // install renames it, so these tell, after a kill, which of two names holds which.
  bool existed = false;
  FileIdentity old_output;
  FileIdentity fresh;

  friend bool operator==(const JournalArtifact&, const JournalArtifact&) = default;
};

struct InstallJournal {
  std::vector<JournalArtifact> artifacts;
  // Every output is at its destination and the destinations' folders are flushed: all that is left is
  // to drop the backups.
  bool committed = false;
  // The install ended by itself and answered for what it left (a rollback or a cleanup it could not
  // complete): nothing later acts on its backups, which keep their names.
  bool ended = false;

  friend bool operator==(const InstallJournal&, const InstallJournal&) = default;
};

// The journal's text, complete up to its "end" line: the two records below are appended to it later.
// A name the text cannot hold (empty, "." or "..", with a "/" or a NUL, or not of its kind's form) makes
// no text: nothing.
std::optional<std::string> install_journal_text(const std::vector<JournalArtifact>& artifacts);
inline constexpr std::string_view kJournalCommitRecord = "commit\n";
inline constexpr std::string_view kJournalEndedRecord = "ended\n";

// The journal that a text holds. Nothing when it is not one to act on: it does not start with the
// journal's first line, a line before "end" is not an artifact of the form above, or a complete line
// after it is neither record. A last line without its line feed is a record whose writing was cut
// short, and does not count.
std::optional<InstallJournal> parse_install_journal(std::string_view text);

}  // namespace velloquin::export_
