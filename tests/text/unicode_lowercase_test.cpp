#include "text/unicode_lowercase.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::text {
namespace {

TEST(UnicodeLowercase, FullMappingsInTheRootLocale) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"C:\\ART\\Hero.PNG", "c:\\art\\hero.png"},
      // Beyond ASCII: Latin-1, Greek, Cyrillic.
      {"\xC3\x84RGER \xCE\xA3\xCE\x9F\xCE\xA6\xCE\x99\xCE\x91 \xD0\x9C\xD0\x98\xD0\xA0",
       "\xC3\xA4rger \xCF\x83\xCE\xBF\xCF\x86\xCE\xB9\xCE\xB1 \xD0\xBC\xD0\xB8\xD1\x80"},
      // Capital I with dot above lowers to i and a combining dot: the text grows.
      {"\xC4\xB0STANBUL", "i\xCC\x87stanbul"},
      // No Turkish rule in the root locale: a plain I stays a dotted i.
      {"I", "i"},
      // A final sigma is chosen by context.
      {"\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},
      // Supplementary planes: Deseret.
      {"\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      // Already lower, digits and marks unchanged.
      {"frames/001.png", "frames/001.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(to_lower_full(c.in), c.out) << c.in;
}

TEST(UnicodeLowercase, GrowsPastTheInputLength) {
  // Every character grows from two bytes to three.
  std::string in;
  std::string out;
  for (int i = 0; i < 1000; ++i) {
    in += "\xC4\xB0";
    out += "i\xCC\x87";
  }
  EXPECT_EQ(to_lower_full(in), out);
}

TEST(UnicodeLowercase, KeepsIllFormedBytes) {
  const std::string lowered = to_lower_full("A\xFF" "B");
  EXPECT_EQ(lowered.front(), 'a');
  EXPECT_EQ(lowered.back(), 'b');
}

}  // namespace
}  // namespace velloquin::text
