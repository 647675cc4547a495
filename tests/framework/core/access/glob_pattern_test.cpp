/*
 * Compiles glob patterns and checks what they match, which malformed ones are refused, and that a
 * pattern with many stars still ends quickly. Errors in a pattern show at compile time, so
 * matching itself gives a plain yes or no.
 */
#include "framework/core/access/glob_pattern.hpp"

#include <gtest/gtest.h>

namespace velloquin::framework {
namespace {

TEST(GlobPattern, MatchesWholeTexts) {
  struct Case {
    const char* pattern;
    const char* text;
    bool matches;
  };
  // A pattern has to cover the whole text, case included. In "[]]" the first ] is a member of the
  // set and the second closes it. The literal "a\\*" is the pattern a\*, whose star stands for
  // itself.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "main2", false},
      {"main", "mai", false},
      {"main", "Main", false},
      {"main", "", false},
      {"*", "", true},
      {"*", "any/thing at all", true},
      {"https://*", "https://example.com/a?b#c", true},
      {"https://*", "https:/example.com", false},
      {"https://*", "HTTPS://example.com", false},
      {"https://*", " https://example.com", false},
      {"mailto:*", "mailto:a@b.c", true},
      {"mailto:*", "mailto", false},
      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},
      {"a**c", "ac", true},
      {"*ab", "aab", true},
      {"m?in", "main", true},
      {"m?in", "min", false},
      {"[mw]ain", "wain", true},
      {"[!mw]ain", "wain", false},
      {"[!mw]ain", "rain", true},
      {"win[0-9]", "win7", true},
      {"win[0-9]", "winx", false},
      {"[]]", "]", true},
      {"a\\*", "a*", true},
      {"a\\*", "ab", false},
  };
  for (const Case& c : cases) {
    auto glob = GlobPattern::compile(c.pattern);
    ASSERT_TRUE(glob.has_value()) << c.pattern;
    EXPECT_EQ(glob->matches(c.text), c.matches) << c.pattern << " on " << c.text;
  }
}

TEST(GlobPattern, RefusesPatternsThatDoNotClose) {
  // In turn: an open set, an escape with nothing after it, a range running backwards, and an open
  // negated set.
  for (const char* pattern : {"[abc", "a\\", "[z-a]", "[!"}) {
    EXPECT_FALSE(GlobPattern::compile(pattern).has_value()) << pattern;
  }
}

TEST(GlobPattern, ManyStarsEndQuickly) {
  // A naive backtracking matcher takes exponential time here.
  auto glob = GlobPattern::compile("*a*a*a*a*a*a*a*a*a*a*b");
  ASSERT_TRUE(glob.has_value());
  // The text holds no b, so every way of sharing the letters among the stars fails.
  EXPECT_FALSE(glob->matches(std::string(5000, 'a')));
}

}  // namespace
}  // namespace velloquin::framework
