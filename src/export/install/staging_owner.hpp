#pragma once

#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string_view>

#include "platform/directory_handle.hpp"
#include "platform/file_lock.hpp"
#include "platform/io_result.hpp"

// Whose a staging folder is. Its maker keeps a lock on the folder's owner mark for as long as it uses
// the folder (platform/file_lock.hpp): the system drops the lock when the maker ends, however it ends, so
// a later install into the same folder that can take the lock knows that the maker is gone, and holds
// the folder itself from then on, so that no third install acts on it at the same time.
namespace velloquin::export_ {

inline constexpr std::string_view kStagingOwnerFileName = "owner";
// Where the mark is written before it is renamed in.
inline constexpr std::string_view kStagingOwnerDraftName = "owner.tmp";

// Marks a new staging folder as this install's: the mark is written under its draft name and flushed,
// locked, renamed in and the folder flushed, so that the mark's name only ever holds a complete mark that
// is locked while its maker lives. The lock is the answer, to be held as long as the folder is in use.
// Where the file system cannot lock, the mark is written all the same and no lock is held: no later
// install can then tell that the maker has ended, and none touches the folder.
platform::IoResult<platform::FileLock> mark_staging_owner(const platform::DirectoryHandle& staging);

// A staging folder is empty and unmarked from its creation until its mark is in place, as one whose
// removal was cut short is, and a sweep of leftovers removes an empty one at once. Within this process
// the two never meet: a maker holds the first guard, shared, from creating the folder until it is
// marked; a sweep holds the second, alone, while it removes an empty staging folder.
std::shared_lock<std::shared_mutex> guard_staging_birth();
std::unique_lock<std::shared_mutex> exclude_staging_births();

// A staging folder whose maker has ended, held by the install that found it.
struct AbandonedStaging {
  // The maker's lock, taken over; none when the folder was judged by its age.
  platform::FileLock lock;
};

// The staging folder, when its maker has certainly ended: its mark (of the form above) can be locked,
// or it has no mark that can be read (none, one of an earlier form, one that cannot be opened) and the
// folder has not changed for a long while (made by an earlier version, or killed before its mark was
// in place). A locked mark, a file system that cannot lock, and anything that cannot be told leave it
// to its maker: nothing.
std::optional<AbandonedStaging> claim_abandoned_staging(const platform::DirectoryHandle& staging);

}  // namespace velloquin::export_
