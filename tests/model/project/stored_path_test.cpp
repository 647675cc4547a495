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

// The check judges the form the path is joined by: a "./" or a doubled "/" in front of what
// follows cannot make it absolute, nor hide the leading "\" or drive form of the joined path.
TEST(StoredPath, TraversalIsJudgedOnTheJoinedForm) {
  struct Row {
    const char* stored;
    const char* joined;
    bool climbs;
  };
  const Row rows[] = {
      {".//x", "x", false},
      {".//srv/x", "srv/x", false},
      {".//./x", "x", false},
      {"a//b", "a/b", false},
      {"./", "", false},
      {"", "", false},
      {"a/./", "a", false},
      {".//../x", "../x", true},
      {"a//..//b", "a/../b", true},
      {".//\\a.png", "\\a.png", true},
      {"./C:a.png", "C:a.png", true},
      {"./\\\\server\\share", "\\\\server\\share", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(normalized_relative_stored_path(row.stored), row.joined) << row.stored;
    EXPECT_EQ(is_relative_with_traversal(row.stored), row.climbs) << row.stored;
  }
  EXPECT_EQ(relative_stored_parts(".//a/./b//c/"), (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_TRUE(relative_stored_parts("././/.").empty());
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
