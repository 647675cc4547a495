/*
 * Asks for the free space of a scratch folder, which must be above zero, and of a missing path,
 * which must fail with not_found.
 */
#include "platform/disk_space.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

TEST(DiskSpace, AnswersForAnExistingFolderAndFailsForAMissingOne) {
  testing::ScratchFolder scratch;
  auto space = available_disk_space(scratch.path());
  ASSERT_TRUE(space.has_value());
  EXPECT_GT(*space, 0u);
  EXPECT_EQ(available_disk_space(scratch.path() / "missing").error().kind, error::IoErrorKind::not_found);
}

}  // namespace
}  // namespace velloquin::platform
