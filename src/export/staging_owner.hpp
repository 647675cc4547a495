#pragma once

#include <string_view>

#include "platform/directory_handle.hpp"
#include "platform/io_result.hpp"

// Which process a staging folder belongs to, written into the folder when it is made, so that a
// later export into the same folder can tell the staging folder of a live export (never touched)
// from one whose process was killed (put right, see leftover_recovery.hpp).
namespace velloquin::export_ {

inline constexpr std::string_view kStagingOwnerFileName = "owner";

// Writes this process's identity into the new staging folder. Where the system cannot tell it,
// nothing is written: no later process could tell either.
platform::IoStatus mark_staging_owner(const platform::DirectoryHandle& staging);

// True only when the staging folder's owner has certainly ended: its mark names a process that no
// longer runs, or there is no mark and the folder has not changed for a long while (an export of
// an older version, or one killed between making the folder and marking it). Anything that cannot
// be read or told counts as live.
bool staging_owner_gone(const platform::DirectoryHandle& staging);

}  // namespace velloquin::export_
