/*
 * Checks how a project file is reduced to a stamp of size, last-write milliseconds and content
 * hash, the value that later shows whether the file was changed. The two building blocks, the
 * incremental hash and the conversion to milliseconds, are checked first on plain values. The
 * fixture cases then write real files into a scratch folder, set their times with utimensat and
 * compare what read_document_stamp returns. Paths that are not finite, readable files have to end
 * in an error instead of a hang.
 */
#include "project/document_stamp.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "platform/file_metadata.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

// Hashes in a single update, which gives the reference value for the pieces below and for the
// streamed file.
std::string fnv(std::string_view bytes) {
  Fnv1a64 hash;
  hash.update(bytes);
  return hash.hex();
}

TEST(DocumentStamp, HashIsFnv1aOverEveryByte) {
  // The published FNV-1a 64 test vectors.
  EXPECT_EQ(fnv(""), "cbf29ce484222325");
  EXPECT_EQ(fnv("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(fnv("foobar"), "85944171f73967e8");
  // Bytes above 0x7F are taken as unsigned.
  EXPECT_NE(fnv("\xFF"), fnv("\x7F"));
  // Fed in pieces, the same as whole.
  Fnv1a64 pieces;
  pieces.update("foo");
  // An empty update must leave the running state alone, or the digest would differ from that of
  // "foobar" in one go.
  pieces.update("");
  pieces.update("bar");
  EXPECT_EQ(pieces.hex(), "85944171f73967e8");
  // Leading zeros are kept: 16 digits always.
  for (const char* text : {"", "x", "hello world", "\x00\x01"}) EXPECT_EQ(fnv(text).size(), 16u);
}

TEST(DocumentStamp, MillisecondsRoundDownAndStopAt1970) {
  EXPECT_EQ(stamp_millis({0, 0}), 0u);
  EXPECT_EQ(stamp_millis({1, 999'999'999}), 1999u);
  // 1'700'000'000 s gives 1'700'000'000'000 ms and 123'456'789 ns adds 123; the remaining 456'789
  // ns are dropped, not rounded.
  EXPECT_EQ(stamp_millis({1'700'000'000, 123'456'789}), model::UInt128{1'700'000'000'123});
  // Half a second before 1970 would be -500 ms, which the unsigned result cannot hold, so it stops
  // at 0.
  EXPECT_EQ(stamp_millis({-1, 500'000'000}), 0u);
}

class DocumentStampTest : public ::testing::Test {
 protected:
  testing::ScratchFolder scratch_;
};

TEST_F(DocumentStampTest, SizeTimeAndHashOfTheFile) {
  const fs::path file = scratch_.path() / "a.velloquin";
  testing::write_text(file, "foobar");
  // UTIME_OMIT leaves the access time as it is; only the last-write time is set, and its
  // 987'654'321 ns must come back as 987 ms.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'700'000'000, 987'654'321}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto stamp = read_document_stamp(file);
  ASSERT_TRUE(stamp) << stamp.error().message;
  EXPECT_EQ(*stamp, (model::ProjectStamp{6, model::UInt128{1'700'000'000'987}, "85944171f73967e8"}));

  // An empty file is still stamped: its hash is the FNV starting value, as no byte was mixed in.
  testing::write_text(file, "");
  stamp = read_document_stamp(file);
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, 0u);
  EXPECT_EQ(stamp->contentHash, "cbf29ce484222325");
}

TEST_F(DocumentStampTest, BeforeNineteenSeventyIsZero) {
  const fs::path file = scratch_.path() / "old.velloquin";
  testing::write_text(file, "x");
  // One day before 1970, set on a real file so that the clamp is also reached through the file
  // system.
  const timespec times[2] = {{0, UTIME_OMIT}, {-86'400, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(read_document_stamp(file)->modifiedMillis, 0u);
}

TEST_F(DocumentStampTest, OneChangedByteChangesTheStampAlone) {
  const fs::path file = scratch_.path() / "a.velloquin";
  testing::write_text(file, "{\"a\":1}");
  auto before = read_document_stamp(file);
  // Taken before the second write, because that write moves the last-write time that has to be put
  // back.
  const auto status = platform::file_status(file, platform::Links::follow);
  testing::write_text(file, "{\"a\":2}");
  // Same length, same last-write time: only the hash tells them apart.
  const timespec times[2] = {{0, UTIME_OMIT},
                             {status->last_write.seconds, static_cast<long>(status->last_write.nanoseconds)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  auto after = read_document_stamp(file);
  ASSERT_TRUE(before && after);
  EXPECT_EQ(before->size, after->size);
  EXPECT_EQ(before->modifiedMillis, after->modifiedMillis);
  EXPECT_NE(*before, *after);
}

TEST_F(DocumentStampTest, FollowsLinksAndStreamsLargeFiles) {
  const fs::path file = scratch_.path() / "big.bin";
  std::string content(3'000'000, '\0');
  // The bytes repeat with a period of 251, which does not line up with power-of-two buffers, so a
  // block skipped or read twice would show in the hash.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 131 % 251);
  testing::write_text(file, content);
  fs::create_symlink(file, scratch_.path() / "link.velloquin");
  // A link's own size is the length of its target text, so the size check below fails unless the
  // link is followed.
  auto stamp = read_document_stamp(scratch_.path() / "link.velloquin");
  ASSERT_TRUE(stamp);
  EXPECT_EQ(stamp->size, content.size());
  EXPECT_EQ(stamp->contentHash, fnv(content));
}

TEST_F(DocumentStampTest, WhatCannotBeReadIsAccessDenied) {
  ASSERT_EQ(::mkfifo((scratch_.path() / "pipe").c_str(), 0600), 0);
  // Each would have to be read whole: a missing file, a folder, a FIFO nobody writes to
  // (which must not block) and an endless device.
  for (const fs::path& path : {scratch_.path() / "missing.velloquin", scratch_.path(), scratch_.path() / "pipe",
                              fs::path("/dev/zero")}) {
    auto stamp = read_document_stamp(path);
    ASSERT_FALSE(stamp) << path;
    EXPECT_EQ(stamp.error().code, ErrorCode::access_denied) << path;
    EXPECT_EQ(stamp.error().message, "The project file could not be read.");
    EXPECT_TRUE(stamp.error().detail.has_value());
  }
}

}  // namespace
}  // namespace velloquin::project
