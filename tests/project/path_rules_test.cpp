/*
 * Covers the text-only rules for project paths: which texts are acceptable, how a comparison key
 * is formed, and how a source list is searched for duplicates by that key. None of it needs the
 * files to exist, so Windows and Unix spellings can be mixed freely.
 */
#include "project/path_rules.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace velloquin::project {
namespace {

using namespace std::string_literals;

TEST(PathRules, APathTextIsValidUnlessBlankOrHoldingNul) {
  for (const std::string& good : {"a"s, " a "s, "/p/x.png"s, "C:\\Art\\a.png"s, std::string(100'000, 'x')}) {
    EXPECT_TRUE(validate_path_text(good)) << good;
  }
  // The s suffix keeps the full length of a literal with an embedded NUL. Blank includes white
  // space outside ASCII, so trimming ASCII blanks alone would not be enough.
  for (const std::string& bad : {""s, "   "s, "\t\r\n"s, "\xE2\x80\x83\xE3\x80\x80"s, "a\0b"s, "\0"s}) {
    auto r = validate_path_text(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
  }
  // An empty list passes here because there is no bad entry in it.
  EXPECT_TRUE(check_source_paths_valid(std::vector<std::string>{}));
  EXPECT_TRUE(check_source_paths_valid(std::vector<std::string>{"a", "b"}));
  EXPECT_FALSE(check_source_paths_valid(std::vector<std::string>{"a", " ", "b"}));
}

TEST(PathRules, TheKeyTurnsSlashesAndLowersEverythingElseAlone) {
  EXPECT_EQ(normalized_path_key("C:/Art/a.png"), "c:\\art\\a.png");
  // Lowering reaches beyond ASCII: the two-byte capital letter becomes its two-byte small form.
  EXPECT_EQ(normalized_path_key("/P/\xC3\x89T\xC3\x89.velloquin"), "\\p\\\xC3\xA9t\xC3\xA9.velloquin");
  // No trimming, no resolution of "." or "..".
  EXPECT_EQ(normalized_path_key(" A/./B/../c "), " a\\.\\b\\..\\c ");
}

TEST(PathRules, DuplicatesAreFoundByKey) {
  struct Case {
    std::vector<std::string> paths;
    bool unique;
  };
  // Equal keys make a duplicate even when the two are not neighbours, as with the first and third
  // of "/p/a.png", "/p/b.png", "/P/A.png". A "." part or a trailing blank stays in the key, so
  // those pairs count as different.
  const Case cases[] = {
      {{}, true},
      {{"C:/Art/a.png", "c:\\art\\A.PNG"}, false},
      {{"C:\\art\\a.png", "C:\\art\\.\\a.png"}, true},
      {{"/p/a.png", "/p/b.png", "/P/A.png"}, false},
      {{"/p/\xC3\x84.png", "/p/\xC3\xA4.png"}, false},
      {{"/p/a.png", "/p/a.png "}, true},
      {{"/p/a.png", "/p/b.png"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(source_paths_are_unique(c.paths), c.unique) << c.paths.size();
}

}  // namespace
}  // namespace velloquin::project
