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

}  // namespace
}  // namespace velloquin::model::project
