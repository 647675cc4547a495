/*
 * Checks the comparison of paths by their components, from text alone: nothing is created on disk.
 * One table drives path_is_within and path_below together, since the two must agree on each pair.
 */
#include "platform/path_compare.hpp"

#include <gtest/gtest.h>

namespace velloquin::platform {
namespace {

TEST(PathCompare, WithinComparesWholeComponents) {
  struct Case {
    const char* path;
    const char* root;
    bool within;
    const char* rest;
  };
  for (const Case& c : {
           // A trailing slash on either side changes nothing, and a path lies within itself with
           // an empty rest.
           Case{"/a/b", "/a/b", true, ""}, Case{"/a/b/", "/a/b", true, ""},
           Case{"/a/b/c/d", "/a/b", true, "c/d"}, Case{"/a/b/c", "/a/b/", true, "c"},
           Case{"/a/bc", "/a/b", false, nullptr},  // a text prefix, not a path prefix
           Case{"/a/b-evil/x", "/a/b", false, nullptr}, Case{"/a", "/a/b", false, nullptr},
           Case{"/A/b", "/a/b", false, nullptr},  // names are compared exactly
           Case{"a/b", "/a/b", false, nullptr},
           Case{"/a/b/../c", "/a/b", true, "../c"},  // only canonical forms are meaningful here
       }) {
    EXPECT_EQ(path_is_within(c.path, c.root), c.within) << c.path << " in " << c.root;
    auto rest = path_below(c.path, c.root);
    // An empty rest and no rest are different answers: "" means the root itself, no value means
    // outside. The null rest of the outside cases is therefore never compared.
    ASSERT_EQ(rest.has_value(), c.within) << c.path;
    if (rest) {
      EXPECT_EQ(rest->string(), c.rest) << c.path;
    }
  }
}

TEST(PathCompare, SamePath) {
  EXPECT_TRUE(same_path("/a/b", "/a/b/"));
  EXPECT_TRUE(same_path("/a/./b", "/a/b"));
  EXPECT_FALSE(same_path("/a/b", "/a/b/c"));
  EXPECT_FALSE(same_path("/a/b", "/a/B"));
}

}  // namespace
}  // namespace velloquin::platform
