/*
 * Streams a file through a running hash, then joins the digest with the size and last-write time
 * of the same open file into one stamp. The hash object carries its state from chunk to chunk, so
 * how the bytes are split does not affect the result.
 */
#include "project/document_stamp.hpp"

#include <fmt/format.h>

#include "error/filesystem_error.hpp"
#include "platform/file_metadata.hpp"
#include "platform/read_regular_file.hpp"

namespace velloquin::project {
namespace {

AppError unreadable(error::IoError&& io) {
  return error::app_error_with_detail_string(ErrorCode::access_denied, "The project file could not be read.",
                                             io.display());
}

}  // namespace

void Fnv1a64::update(std::string_view bytes) noexcept {
  std::uint64_t hash = hash_;
  for (const char c : bytes) {
    // Without the cast a byte of 0x80 or more could be sign-extended and flip the upper bits of
    // the hash as well.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  hash_ = hash;
}

std::string Fnv1a64::hex() const {
  return fmt::format("{:016x}", hash_);
}

model::UInt128 stamp_millis(platform::UnixTime time) {
  if (time.seconds < 0) return 0;
  // Widened before the multiplication so that a large second count cannot overflow. 2 s and
  // 1,999,999 ns give 2001.
  return static_cast<model::UInt128>(time.seconds) * 1000 + time.nanoseconds / 1'000'000;
}

Result<model::ProjectStamp> read_document_stamp(const std::filesystem::path& path) {
  auto opened = platform::open_regular_file(path, platform::Links::follow);
  if (!opened) return fail(unreadable(std::move(opened.error())));
  Fnv1a64 hash;
  if (auto read = platform::read_in_chunks(opened->file, [&](std::string_view chunk) { hash.update(chunk); });
      !read) {
    return fail(unreadable(std::move(read.error())));
  }
  // The metadata of the very file that was hashed, not of whatever the path names by now.
  auto status = platform::descriptor_status(opened->file);
  if (!status) return fail(filesystem_error(std::move(status.error())));
  return model::ProjectStamp{status->size, stamp_millis(status->last_write), hash.hex()};
}

}  // namespace velloquin::project
