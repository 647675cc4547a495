#include "platform/canonical_path.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScratchFolder;

TEST(CanonicalPath, ResolvesLinksDotsAndRelativeForms) {
  ScratchFolder scratch;
  auto base = canonicalize(scratch.path());
  ASSERT_TRUE(base.has_value());
  std::filesystem::create_directories(*base / "a" / "b");
  std::filesystem::create_directory_symlink(*base / "a" / "b", *base / "link");
  EXPECT_EQ(*canonicalize(*base / "a" / "b" / ".." / "b" / "."), *base / "a" / "b");
  EXPECT_EQ(*canonicalize(*base / "link"), *base / "a" / "b");
  EXPECT_EQ(*canonicalize(*base / "link" / ".."), *base / "a");  // ".." after the link is resolved
  EXPECT_TRUE(canonicalize(".")->is_absolute());
}

TEST(CanonicalPath, MissingEmptyAndNulPathsFail) {
  ScratchFolder scratch;
  auto missing = canonicalize(scratch.path() / "missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().kind, error::IoErrorKind::not_found);
  EXPECT_FALSE(canonicalize("").has_value());
  auto nul = canonicalize(scratch.path().string() + std::string("\0/../..", 7));
  ASSERT_FALSE(nul.has_value());
  EXPECT_EQ(nul.error().os_code, EINVAL);
}

TEST(CanonicalPath, LetterCaseIsSignificant) {
  ScratchFolder scratch;
  std::filesystem::create_directory(scratch.path() / "abc");
  EXPECT_TRUE(canonicalize(scratch.path() / "abc").has_value());
  EXPECT_FALSE(canonicalize(scratch.path() / "ABC").has_value());
}

}  // namespace
}  // namespace velloquin::platform
