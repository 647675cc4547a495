/*
 * Walks the workspace root and removes the marked folders whose last write is at least `max_age`
 * before `now`. The caller supplies the time, so one sweep measures each entry against the same
 * instant. The first error ends the sweep, and folders removed before it stay removed.
 */
#include "workspace/stale_sweep.hpp"

#include <limits>

#include "error/filesystem_error.hpp"
#include "platform/directory_listing.hpp"
#include "platform/file_metadata.hpp"
#include "workspace/marked_folder_removal.hpp"
#include "workspace/names.hpp"
#include "workspace/workspace_root.hpp"

namespace velloquin::workspace {
namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

// Carries whole seconds out of the nanoseconds, saturating rather than wrapping.
Age normalized(Age age) {
  // For example, 1 s and 2,500,000,000 ns carries 2 and becomes 3 s and 500,000,000 ns.
  const std::uint64_t carry = age.nanoseconds / kNanosPerSecond;
  const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
  if (carry > max - age.seconds) return Age{max, kNanosPerSecond - 1};
  return Age{age.seconds + carry, age.nanoseconds % kNanosPerSecond};
}

// Links are followed here, so a link to a marked folder qualifies as well; its removal then takes
// away the link alone.
bool is_marked_folder(const std::filesystem::path& path) {
  return platform::is_directory(path, platform::Links::follow) &&
         platform::is_regular_file(path / kMarkerFileName, platform::Links::follow);
}

}  // namespace

Age age_at(platform::UnixTime now, platform::UnixTime last_write) {
  if (last_write >= now) return Age{};
  // The difference of two int64 values fits in uint64 once it is known to be positive.
  std::uint64_t seconds =
      static_cast<std::uint64_t>(now.seconds) - static_cast<std::uint64_t>(last_write.seconds);
  std::uint32_t nanoseconds = 0;
  if (now.nanoseconds >= last_write.nanoseconds) {
    nanoseconds = now.nanoseconds - last_write.nanoseconds;
  } else {
    // Borrows one second: from 8 s 500 ns to 10 s 200 ns is 1 s and 999,999,700 ns.
    seconds -= 1;
    nanoseconds = now.nanoseconds + kNanosPerSecond - last_write.nanoseconds;
  }
  return Age{seconds, nanoseconds};
}

Result<std::uint64_t> cleanup_stale_workspaces(Age max_age, platform::UnixTime now) {
  // `age_at` yields nanoseconds below one second for valid times, so the limit is brought to the
  // same form before the two are compared.
  max_age = normalized(max_age);
  auto root = workspace_root();
  if (!root) return fail(std::move(root.error()));
  auto reader = platform::DirectoryReader::open(*root);
  if (!reader) return fail(filesystem_error(std::move(reader.error())));
  std::uint64_t removed = 0;
  for (;;) {
    auto entry = reader->next();
    if (!entry) return fail(filesystem_error(std::move(entry.error())));
    if (!*entry) break;
    const std::filesystem::path path = *root / (*entry)->name;
    if (!is_marked_folder(path)) continue;
    // The entry's own time, as the listing has it: for a link, the link's, not its target's.
    auto status = platform::file_status(path, platform::Links::no_follow);
    if (!status) return fail(filesystem_error(std::move(status.error())));
    // An age equal to the limit counts as stale. A last write later than `now` gets `Age{}` rather
    // than a huge wrapped difference.
    if (age_at(now, status->last_write) < max_age) continue;
    if (auto gone = remove_marked_folder(path); !gone) return fail(filesystem_error(std::move(gone.error())));
    ++removed;
  }
  return removed;
}

}  // namespace velloquin::workspace
