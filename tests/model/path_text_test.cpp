/*
 * Pins how lossy_utf8 turns arbitrary bytes into well-formed UTF-8, and that path_text applies the
 * same replacement to a file-system path.
 */
#include "model/path_text.hpp"

#include <gtest/gtest.h>

namespace velloquin::model {
namespace {

TEST(PathText, KeepsValidTextAndReplacesEachIllFormedPart) {
  struct Case {
    std::string_view bytes;
    std::string_view text;
  };
  // Some literals are split before b because a hex escape takes in every hex digit that follows
  // it. Overlong, surrogate and too-large sequences give one replacement per byte, since their
  // second byte already cannot follow the first.
  const Case cases[] = {
      {"/home/ana/clips/run.mp4", "/home/ana/clips/run.mp4"},
      {"/tmp/caf\xC3\xA9/\xF0\x9F\x8E\x9E.png", "/tmp/caf\xC3\xA9/\xF0\x9F\x8E\x9E.png"},
      {"a\xFF"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      // A truncated sequence is one replacement; the byte that broke it starts afresh.
      {"a\xE2\x82"
       "b",
       "a\xEF\xBF\xBD"
       "b"},
      {"\xE0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                  // overlong
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                  // surrogate
      {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"\xF0\x9F\x8E", "\xEF\xBF\xBD"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) EXPECT_EQ(lossy_utf8(c.bytes), c.text) << c.bytes;
  EXPECT_EQ(path_text(std::filesystem::path("/x/\x80y")), "/x/\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace velloquin::model
