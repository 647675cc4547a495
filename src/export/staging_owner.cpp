#include "export/staging_owner.hpp"

#include <string>

#include "export/install_journal.hpp"
#include "platform/clock.hpp"
#include "platform/file_writer.hpp"
#include "platform/process_identity.hpp"

namespace velloquin::export_ {
namespace {

// How long an unmarked staging folder must have stood unchanged before it counts as abandoned: far
// longer than the moment between making a staging folder and marking it.
constexpr std::int64_t kUnmarkedGraceSeconds = 600;
constexpr std::size_t kOwnerFileLimit = 1024;

}  // namespace

platform::IoStatus mark_staging_owner(const platform::DirectoryHandle& staging) {
  const auto identity = platform::current_process_identity();
  if (!identity) return {};
  const std::string text = identity->text() + "\n";
  auto writer = platform::FileWriter::create_at(staging, kStagingOwnerFileName, true);
  if (!writer) return platform::io_fail(std::move(writer.error()));
  if (auto written = writer->write({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}); !written) {
    return written;
  }
  return writer->close();
}

bool staging_owner_gone(const platform::DirectoryHandle& staging) {
  auto mark = staging.read_file(kStagingOwnerFileName, kOwnerFileLimit);
  if (mark) {
    auto owner = platform::ProcessIdentity::parse(*mark);
    // An install finds out whether the file system can exchange by exchanging the mark with its
    // journal and back: killed in between, it left the mark under the journal's name.
    if (!owner) {
      if (auto swapped = staging.read_file(kInstallJournalFileName, kOwnerFileLimit)) {
        owner = platform::ProcessIdentity::parse(*swapped);
      }
    }
    return owner && platform::process_liveness(*owner) == platform::Liveness::gone;
  }
  if (mark.error().kind != error::IoErrorKind::not_found) return false;
  // Without a mark, only age tells; and without this process's own identity nothing can be told.
  if (!platform::current_process_identity()) return false;
  auto status = staging.status(".");
  if (!status) return false;
  const platform::UnixTime now = platform::system_now();
  return now.seconds - status->last_write.seconds >= kUnmarkedGraceSeconds;
}

}  // namespace velloquin::export_
