/*
 * Puts the install journal on the disk and reads it back, leaving its text form to
 * install_records. The calls have an order: write_journal_draft, then publish_journal, and
 * append_journal_record only after that, since it writes to the published name.
 */
#include "export/install/install_journal.hpp"

#include <cerrno>

#include "platform/rename_path.hpp"
#include "platform/write_file.hpp"

namespace velloquin::export_ {
namespace {

// Far more than the three outputs of an export need.
constexpr std::size_t kJournalLimit = 1 << 20;

platform::IoStatus written(std::expected<void, platform::WriteFailure> write) {
  if (!write) return platform::io_fail(std::move(write.error().error));
  return {};
}

}  // namespace

platform::IoStatus write_journal_draft(const platform::DirectoryHandle& staging,
                                       const std::vector<JournalArtifact>& artifacts) {
  const auto text = install_journal_text(artifacts);
  if (!text) return platform::io_fail(error::IoError::from_errno(EINVAL));
  // Flushed before publish_journal renames it, so that the journal's final name does not come to
  // stand for contents that a crash could lose.
  return written(platform::write_file_at(staging, kInstallJournalDraftName, *text, {.sync = true}));
}

platform::IoStatus publish_journal(const platform::DirectoryHandle& staging,
                                   const platform::DirectoryHandle& parent) {
  if (auto renamed = platform::rename_at(staging, kInstallJournalDraftName, staging, kInstallJournalFileName,
                                         platform::RenameTarget::replace_file);
      !renamed) {
    return renamed;
  }
  // A failed flush is returned although the rename has already happened: an error from here on
  // does not mean that the journal is absent.
  if (auto synced = staging.sync(); !synced) return synced;
  return parent.sync();
}

platform::IoStatus append_journal_record(const platform::DirectoryHandle& staging, std::string_view record) {
  return written(
      platform::write_file_at(staging, kInstallJournalFileName, record, {.sync = true, .append = true}));
}

JournalReading read_install_journal(const platform::DirectoryHandle& staging) {
  auto text = staging.read_file(kInstallJournalFileName, kJournalLimit);
  if (!text) {
    // Only not_found may count as absent, the default state. Another read error taken for it would
    // say that nothing was moved when outputs may have been.
    if (text.error().kind == error::IoErrorKind::not_found) return {};
    return {.state = JournalReading::State::unreadable, .journal = {}};
  }
  // A text of more than 1,048,576 bytes is not parsed at all and counts as unreadable.
  auto journal = text->size() > kJournalLimit ? std::nullopt : parse_install_journal(*text);
  if (!journal) return {.state = JournalReading::State::unreadable, .journal = {}};
  return {.state = JournalReading::State::read, .journal = std::move(*journal)};
}

}  // namespace velloquin::export_
