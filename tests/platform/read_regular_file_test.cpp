/*
 * Checks reading whole files with an upper limit and streaming them in chunks, on real files,
 * pipes, devices and folders. What is not a regular file must be refused without a wait, and a
 * link is followed only under Links::follow.
 */
#include "platform/read_regular_file.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

namespace fs = std::filesystem;

TEST(ReadRegularFile, ReadsAtMostOneBytePastTheLimit) {
  testing::ScratchFolder scratch;
  const fs::path file = scratch.path() / "doc.json";
  testing::write_text(file, std::string(200'000, 'x'));
  struct Case {
    std::size_t limit;
    std::size_t read;
  };
  // The extra byte lets a caller tell a file that just fits from one that is too long. With
  // 200,000 bytes on disk, a limit of 200,000 gives 200,000, but 199,999 also gives 200,000, one
  // more than allowed. A limit of 10 gives 11.
  for (const Case c : {Case{200'000, 200'000}, Case{199'999, 200'000}, Case{10, 11}, Case{0, 1},
                       Case{1'000'000, 200'000}}) {
    auto bytes = read_regular_file(file, c.limit, Links::no_follow);
    ASSERT_TRUE(bytes) << c.limit;
    EXPECT_EQ(bytes->size(), c.read) << c.limit;
  }
  testing::write_text(file, "");
  // An empty file is a success with an empty string, not an error.
  EXPECT_EQ(read_regular_file(file, 5, Links::no_follow), std::string());
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  testing::ScratchFolder scratch;
  // With no writer, a blocking open of the pipe would never return.
  ASSERT_EQ(::mkfifo((scratch.path() / "pipe").c_str(), 0600), 0);
  auto pipe = read_regular_file(scratch.path() / "pipe", 100, Links::follow);
  ASSERT_FALSE(pipe);
  EXPECT_EQ(pipe.error().display(), "The path does not name a regular file.");

  // This device never reaches an end, and it would yield bytes readily; it is refused for its
  // kind, not for a failed read.
  auto device = read_regular_file("/dev/zero", 100, Links::follow);
  ASSERT_FALSE(device);
  EXPECT_EQ(device.error().display(), "The path does not name a regular file.");

  auto folder = read_regular_file(scratch.path(), 100, Links::follow);
  ASSERT_FALSE(folder);
  // A folder has its own error code, apart from the message for pipes and devices.
  EXPECT_EQ(folder.error().os_code, EISDIR);

  auto missing = read_regular_file(scratch.path() / "missing", 100, Links::follow);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
}

TEST(ReadRegularFile, FollowsALinkOnlyWhenAsked) {
  testing::ScratchFolder scratch;
  testing::write_text(scratch.path() / "real.json", "[]");
  fs::create_symlink(scratch.path() / "real.json", scratch.path() / "link.json");
  EXPECT_EQ(read_regular_file(scratch.path() / "link.json", 100, Links::follow), std::string("[]"));
  auto refused = read_regular_file(scratch.path() / "link.json", 100, Links::no_follow);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().os_code, ELOOP);
}

TEST(ReadRegularFile, StreamsAWholeFileInChunks) {
  testing::ScratchFolder scratch;
  const fs::path file = scratch.path() / "big.bin";
  std::string content;
  // Multiplying by 7 runs through all 256 byte values before repeating, zero bytes included, so
  // text handling or a shifted chunk would show up in the comparison.
  for (int i = 0; i < 300'000; ++i) content.push_back(static_cast<char>(i * 7));
  testing::write_text(file, content);
  auto open = open_regular_file(file, Links::follow);
  ASSERT_TRUE(open);
  std::string seen;
  std::size_t chunks = 0;
  ASSERT_TRUE(read_in_chunks(open->file, [&](std::string_view chunk) {
    seen += chunk;
    ++chunks;
  }));
  EXPECT_EQ(seen, content);
  // Without this, a single call holding the whole file would pass as streaming.
  EXPECT_GT(chunks, 1u);
}

}  // namespace
}  // namespace velloquin::platform
