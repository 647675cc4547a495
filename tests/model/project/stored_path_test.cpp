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

TEST(StoredPath, BatchPathsAreJudgedWithBothSeparatorsAndDriveForms) {
  for (const char* climbs : {"..\\a.png", "sub\\..\\a.png", "sub/..\\a.png", "\\a.png", "C:a.png", "c:", "..\\"}) {
    EXPECT_TRUE(is_relative_with_traversal(climbs)) << climbs;
  }
  for (const char* stays :
       {"sub\\.\\a.png", "a.png", "\\\\?\\C:\\a", "//share/../a", "sub\\..a\\b..", ":a", "1:a"}) {
    EXPECT_FALSE(is_relative_with_traversal(stays)) << stays;
  }
}

// Only "/" begins an absolute path here: a drive or share prefix names a folder inside the
// batch folder, and ".." after it climbs out like after any other name.
TEST(StoredPath, OnlyASlashMakesAPathAbsolute) {
  EXPECT_TRUE(is_absolute_stored_path("/srv/a.png"));
  EXPECT_TRUE(is_absolute_stored_path("//share/a.png"));
  for (const char* relative : {"C:/a.png", "C:\\a.png", "\\\\server\\share", "a.png", "", "."}) {
    EXPECT_FALSE(is_absolute_stored_path(relative)) << relative;
  }
  for (const char* climbs :
       {"C:/../../outside.png", "C:\\x\\..\\a.png", "d:/x/../a", "\\\\server\\share\\..\\a"}) {
    EXPECT_TRUE(is_relative_with_traversal(climbs)) << climbs;
  }
  for (const char* stays : {"C:/inside.png", "C:\\x\\a.png", "\\\\server\\share\\a"}) {
    EXPECT_FALSE(is_relative_with_traversal(stays)) << stays;
  }
}

}  // namespace
}  // namespace velloquin::model::project
