#include "media/natural_order.hpp"

#include <gtest/gtest.h>

namespace velloquin::media {
namespace {

TEST(NaturalCompare, Table) {
  struct Case {
    std::string_view a, b;
    std::strong_ordering order;
  };
  const auto less = std::strong_ordering::less, equal = std::strong_ordering::equal,
             greater = std::strong_ordering::greater;
  for (const Case& c : {
           Case{"img2", "img10", less},
           Case{"img9.png", "img10.png", less},
           Case{"frame_000010.png", "frame_000009.png", greater},
           Case{"a05", "a5", less},  // a leading zero reads as a fraction
           Case{"a007", "a07", less},
           Case{"a015", "a12", less},
           Case{"a15", "a123", less},  // whole numbers: the longer run is larger
           Case{"a123", "a124", less},
           Case{"a124x", "a124y", less},  // equal runs: the text after them decides
           Case{"a1b2", "a1b10", less},
           Case{"a 1", "a1", equal},  // white space between tokens is ignored
           Case{" a1 ", "a1", equal},
           Case{"a\t\u3000 1", "a1", equal},
           Case{"a\u00a01", "a1", equal},
           Case{"", "", equal},
           Case{"", "a", less},
           Case{"a", "", greater},
           Case{"IMG1", "img1", less},      // no case folding: 'I' < 'i'
           Case{"\u00c9", "\u00e9", less},  // É (U+00C9) before é (U+00E9)
           Case{"e", "\u00e9", less},
           Case{"\u0663", "2", greater},  // Arabic-Indic three is an ordinary character
           Case{"x\u0661\u0660", "x\u0662", less},
           Case{"a0", "a00", less},  // fractions: the longer run of the same digits is larger
           Case{"a10", "a010", greater},
           Case{"v1.10", "v1.9", greater},
           Case{"a1", "a1", equal},
       }) {
    EXPECT_EQ(natural_compare(c.a, c.b), c.order) << "'" << c.a << "' vs '" << c.b << "'";
    // The ordering is antisymmetric.
    EXPECT_EQ(natural_compare(c.b, c.a), 0 <=> (c.order <=> 0)) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

TEST(NaturalCompare, MalformedUtf8ReadsAsReplacementCharacter) {
  EXPECT_EQ(natural_compare("a\xff", "a\xef\xbf\xbd"), std::strong_ordering::equal);
  // A truncated three-byte sequence is one replacement character, then the rest.
  EXPECT_EQ(natural_compare("a\xe2\x82z", "a\xef\xbf\xbdz"), std::strong_ordering::equal);
  EXPECT_EQ(natural_compare("\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"), std::strong_ordering::equal);
}

TEST(PathOrder, SortsByWholeLowerCasedPathAndIsStable) {
  std::vector<std::filesystem::path> paths = {"/in/img10.png", "/in/img9.png", "/in/IMG1.png", "/in/a 1.png",
                                              "/in/a1.png",    "/A/z.png",     "/b/a.png"};
  sort_paths_naturally(paths);
  const std::vector<std::filesystem::path> expected = {
      "/A/z.png", "/b/a.png", "/in/a 1.png", "/in/a1.png", "/in/IMG1.png", "/in/img9.png", "/in/img10.png"};
  EXPECT_EQ(paths, expected);

  std::vector<std::filesystem::path> reversed = {"/in/a1.png", "/in/a 1.png"};
  sort_paths_naturally(reversed);
  EXPECT_EQ(reversed[0], "/in/a1.png");  // equal keys keep their input order

  EXPECT_EQ(path_order_key("/Dir/ÉCLAIR_A.PNG"), "/dir/Éclair_a.png");
  EXPECT_EQ(path_order_key("x\xff"), "x\xef\xbf\xbd");
}

}  // namespace
}  // namespace velloquin::media
