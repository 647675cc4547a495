/*
 * Stores pairs of backup and destination names as lines of a text file in the staging folder, and
 * parses them back. Writing and reading apply the same name checks, so a damaged or altered line
 * cannot yield a path that leads out of a folder. The file is the only state: nothing is kept
 * between calls.
 */
#include "export/install_journal.hpp"

#include "export/export_messages.hpp"
#include "platform/file_writer.hpp"
#include "platform/remove_tree.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::size_t kJournalLimit = 64 * 1024;

// Slash and line feed separate the journal's fields and lines, so a name holding either could not
// be read back unchanged.
bool plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\n") == std::string_view::npos;
}

bool backup_name(std::string_view name) {
  return plain_name(name) && name.starts_with(kBackupPrefix) && name.ends_with(kBackupSuffix);
}

}  // namespace

platform::IoStatus write_install_journal(const platform::DirectoryHandle& staging,
                                         const std::vector<JournalEntry>& entries) {
  std::string text;
  for (const JournalEntry& entry : entries) {
    // A name the journal cannot hold is left out: that backup is not put right by a later install.
    if (!backup_name(entry.backup) || !plain_name(entry.destination)) continue;
    text += entry.backup + "/" + entry.destination + "\n";
  }
  // With no usable entry the file is still made, empty, and reads back as no entries.
  auto writer = platform::FileWriter::create_at(staging, kInstallJournalFileName, true);
  if (!writer) return platform::io_fail(std::move(writer.error()));
  if (auto written = writer->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !written) {
    return written;
  }
  // Contents are flushed before the folder's entry for the file; success is answered only after
  // both.
  if (auto synced = writer->sync(); !synced) return synced;
  if (auto closed = writer->close(); !closed) return closed;
  return staging.sync();
}

std::vector<JournalEntry> read_install_journal(const platform::DirectoryHandle& staging) {
  std::vector<JournalEntry> entries;
  auto text = staging.read_file(kInstallJournalFileName, kJournalLimit);
  // A failed read, whatever its cause, counts as no journal.
  if (!text) return entries;
  std::string_view rest(*text);
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    // A line without its line feed was being written when the install stopped: not one to act on.
    if (end == std::string_view::npos) break;
    const std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end + 1);
    const std::size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;
    const std::string_view backup = line.substr(0, slash);
    // Split at the first slash: a rest such as "b/c" keeps its own slash and is refused by
    // plain_name below.
    const std::string_view destination = line.substr(slash + 1);
    if (backup_name(backup) && plain_name(destination)) {
      entries.push_back({std::string(backup), std::string(destination)});
    }
  }
  return entries;
}

platform::IoStatus remove_install_journal(const platform::DirectoryHandle& staging) {
  return platform::remove_tree_at(staging, kInstallJournalFileName);
}

}  // namespace velloquin::export_
