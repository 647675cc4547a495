/*
 * Checks the buffer that keeps the newest bytes of a child's standard error, and the function that
 * turns such bytes into readable text. Chunks go into the tail and into a plain string alike; a
 * snapshot must then equal the end of that string and count its whole length. The text cases need
 * no tail.
 */
#include "process_supervisor/stderr_tail.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::process_supervisor {
namespace {

// A run keeps the last 64 KiB of a child's standard error.
constexpr std::size_t kTailBytes = 65'536;

// Repeats every 53 bytes and goes on across chunks through the offset. 65,536 is no multiple of
// 53, so bytes displaced by a whole ring would show.
std::string pattern(std::size_t length, std::size_t offset = 0) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text.push_back(static_cast<char>('A' + (offset + i) % 53 % 26));
  return text;
}

TEST(StderrTail, KeepsTheNewestBytesAcrossChunksOfEverySize) {
  const std::size_t sizes[] = {1, 4096, 65'535, 65'536, 65'537, 100'000, 7};
  StderrTail tail;
  std::string all;
  for (const std::size_t size : sizes) {
    const std::string chunk = pattern(size, all.size());
    tail.append(chunk);
    all += chunk;
    const StderrSnapshot snapshot = snapshot_stderr_tail(tail);
    const std::size_t kept = std::min(all.size(), kTailBytes);
    ASSERT_EQ(snapshot.bytes, all.substr(all.size() - kept)) << "after a chunk of " << size;
    ASSERT_EQ(snapshot.total, all.size());
  }
  // Many small chunks wrap the ring many times.
  for (int i = 0; i < 300; ++i) {
    const std::string chunk = pattern(997, all.size());
    tail.append(chunk);
    all += chunk;
  }
  EXPECT_EQ(snapshot_stderr_tail(tail).bytes, all.substr(all.size() - kTailBytes));
}

TEST(StderrTail, EmptyAtFirst) {
  StderrTail tail;
  const StderrSnapshot snapshot = snapshot_stderr_tail(tail);
  EXPECT_EQ(snapshot.bytes, "");
  EXPECT_EQ(snapshot.total, 0u);
}

TEST(StderrTailToString, MapsAndTrims) {
  struct Case {
    std::string bytes;
    std::string text;
  };
  // Control bytes become dots before the trimming, so a vertical tab at either end survives as a
  // dot. Each byte outside ASCII gives its own dot: two for an accented letter.
  const Case cases[] = {
      {"", ""},
      {"\n\n\n", ""},
      {" \t\r\n error: bad input\r\n", "error: bad input"},
      {"caf\xc3\xa9", "caf.."},
      {std::string("a\0b\x7f\x80\xff", 6), "a.b..."},
      {"\x0b\x0c x \x0b", ".. x ."},
      {"tab\there\nline", "tab\there\nline"},
      {"\x1b[31mred\x1b[0m", ".[31mred.[0m"},
  };
  for (const Case& c : cases) EXPECT_EQ(stderr_tail_to_string(c.bytes), c.text) << c.text;
}

}  // namespace
}  // namespace velloquin::process_supervisor
