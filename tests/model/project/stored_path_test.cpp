#include "model/project/stored_path.hpp"

#include <gtest/gtest.h>

namespace velloquin::model::project {
namespace {

TEST(StoredPath, TraversalIsARelativePathWithAParentComponent) {
  EXPECT_TRUE(is_relative_with_traversal(".."));
  EXPECT_TRUE(is_relative_with_traversal("../out"));
  EXPECT_TRUE(is_relative_with_traversal("out/../../x"));
  EXPECT_TRUE(is_relative_with_traversal("out//..//x"));
  EXPECT_FALSE(is_relative_with_traversal("/srv/../out"));
  EXPECT_FALSE(is_relative_with_traversal("out/..x/a..b/..."));
  EXPECT_FALSE(is_relative_with_traversal(""));
}

TEST(StoredPath, BatchPathsAreJudgedWithBothSeparatorsAndWindowsRoots) {
  for (const char* climbs : {"..\\a.png", "sub\\..\\a.png", "sub/..\\a.png", "\\a.png", "C:a.png", "c:", "..\\"}) {
    EXPECT_TRUE(is_relative_with_traversal(climbs)) << climbs;
  }
  for (const char* stays : {"sub\\.\\a.png", "a.png", "C:\\x\\..\\a.png", "d:/x/../a", "\\\\server\\share\\..\\a",
                            "\\\\?\\C:\\a", "//share/../a", "sub\\..a\\b..", ":a", "1:a"}) {
    EXPECT_FALSE(is_relative_with_traversal(stays)) << stays;
  }
}

}  // namespace
}  // namespace velloquin::model::project
