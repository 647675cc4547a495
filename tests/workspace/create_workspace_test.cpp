/*
 * Checks that create_workspace makes a fresh marked folder under the root, and what it reports and
 * leaves behind when it fails. The failures are forced from outside, by clearing environment
 * variables or by limiting file size.
 */
#include "workspace/create_workspace.hpp"

#include "support/file_size_limit.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

TEST_F(WorkspaceTest, CreatesAMarkedEmptyFolderNamedByAUuid) {
  const fs::path first = new_workspace();
  const fs::path second = new_workspace();
  EXPECT_NE(first, second);
  EXPECT_EQ(first.parent_path(), root());  // as built, not canonicalised
  EXPECT_TRUE(testing::looks_like_uuid_v4(first.filename().string())) << first;

  const std::string marker = testing::read_text(first / ".velloquin-workspace");
  EXPECT_EQ(marker.size(), 28u);
  EXPECT_EQ(marker, "Velloquin managed workspace\n");
  // The marker is the one entry, so the workspace is empty apart from it.
  EXPECT_EQ(std::distance(fs::directory_iterator(first), fs::directory_iterator()), 1);
}

TEST_F(WorkspaceTest, RootFailurePassesThroughUnchanged) {
  // Both variables are cleared because either could supply a cache directory.
  testing::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
  testing::ScopedEnv home("HOME", std::nullopt);
  auto created = create_workspace();
  ASSERT_FALSE(created.has_value());
  expect_error(created.error(), ErrorCode::internal, "The Windows cache directory could not be resolved.",
               std::nullopt);
}

// A file-size limit of 0 lets the folder and the empty marker be created but makes
// writing the marker's bytes fail (EFBIG), even for root.
class FileSizeLimitZero : public testing::FileSizeLimit {
 public:
  FileSizeLimitZero() : FileSizeLimit(0) {}
};

TEST_F(WorkspaceTest, FailedMarkerWriteRemovesTheNewFolder) {
  // Declared outside the block so that the result outlives the limit, and the checks run once the
  // limit object is gone.
  Result<fs::path> created;
  {
    FileSizeLimitZero limit;
    created = create_workspace();
  }
  ASSERT_FALSE(created.has_value());
  expect_error(created.error(), ErrorCode::internal, "A filesystem operation failed.",
               "File too large (os error 27)");
  // The root itself stays; only the folder created in it must be gone.
  EXPECT_TRUE(fs::is_empty(root())) << "the unmarked folder was left behind";
}

}  // namespace
}  // namespace velloquin::workspace
