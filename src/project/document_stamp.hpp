#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "error/app_error.hpp"
#include "model/requests/project_stamp.hpp"
#include "platform/clock.hpp"

// The fingerprint by which a save notices that a project or batch file changed outside
// the application since the interface last loaded or saved it.
namespace velloquin::project {

// The 64-bit FNV-1a hash, fed in pieces: XOR each byte into the low bits, then multiply
// by 0x100000001b3 modulo 2^64, starting from 0xcbf29ce484222325.
class Fnv1a64 {
 public:
  void update(std::string_view bytes) noexcept;
  std::uint64_t value() const noexcept { return hash_; }
  // 16 lower-case hexadecimal digits, leading zeros kept.
  std::string hex() const;

 private:
  std::uint64_t hash_ = 0xcbf29ce484222325ULL;
};

// Whole milliseconds since 1970, rounded down; 0 for a time before 1970.
model::UInt128 stamp_millis(platform::UnixTime time);

// The stamp of the file at `path` (links followed): its size and last-write time as the
// file system reports them, and the hash of every byte, streamed, so the file is never
// held in memory. Only a regular file is read. A file that cannot be opened or read, or
// is not a regular file, fails with access_denied "The project file could not be read."
// (a missing file too), detail the system's text; metadata that cannot be read after
// that, with filesystem_error.
Result<model::ProjectStamp> read_document_stamp(const std::filesystem::path& path);

}  // namespace velloquin::project
