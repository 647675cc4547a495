/*
 * Fills a scratch folder with PNG files of chosen dimensions and ages, prunes it as a cache and
 * compares the names that are left. The oldest files go first until both the file count and the
 * total picture size are within their limits, and the preview passed as the second argument is
 * kept even when it is the oldest. Entries that do not count as previews are left alone, and a
 * folder that cannot be listed comes back as an error.
 */
#include "preview/preview_cache.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"
#include "support/test_images.hpp"

namespace velloquin::preview {
namespace {

namespace fs = std::filesystem;
using velloquin::testing::seconds_from;
using velloquin::testing::set_last_write;

class PreviewCacheTest : public ::testing::Test {
 protected:
  // A preview `age` seconds older than the newest.
  fs::path preview(const std::string& name, std::uint32_t width, std::uint32_t height, std::int64_t age) {
    const fs::path path = folder_ / name;
    velloquin::test_images::write_bytes(path, velloquin::test_images::png_header_only(width, height));
    // A negative age gives a time later than base_, which makes a file newer than those of age 0.
    set_last_write(path, seconds_from(base_, -age));
    return path;
  }

  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder_)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }

  velloquin::testing::ScratchFolder scratch_;
  // Initialised from scratch_, so it must stay declared after it.
  fs::path folder_ = scratch_.path();
  platform::UnixTime base_{1'700'000'000, 0};
};

TEST_F(PreviewCacheTest, KeepsFewerThanTwentyFiveOldestFirst) {
  // p100 is the oldest and p129 the newest of these. With fresh.png there are 31 files; 24 may
  // stay, so the seven oldest, p100 to p106, go.
  for (int i = 0; i < 30; ++i) preview("p" + std::to_string(100 + i) + ".png", 64, 64, 100 - i);
  const fs::path fresh = preview("fresh.png", 64, 64, 0);
  ASSERT_TRUE(prune_preview_cache(folder_, fresh).has_value());
  std::vector<std::string> want;
  for (int i = 7; i < 30; ++i) want.push_back("p" + std::to_string(100 + i) + ".png");
  want.push_back("fresh.png");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(names(), want);
}

TEST_F(PreviewCacheTest, KeepsAtMostSixtyFourMebibytesButNeverTheNewPreview) {
  // At four bytes a pixel, 4096 x 4096 is 67,108,864 bytes, exactly 64 MiB. The new preview alone
  // fills the limit, so none of the others can stay beside it.
  for (int i = 0; i < 3; ++i) preview("big" + std::to_string(i) + ".png", 4096, 4096, 10 - i);
  const fs::path fresh = preview("fresh.png", 4096, 4096, 0);
  ASSERT_TRUE(prune_preview_cache(folder_, fresh).has_value());
  EXPECT_EQ(names(), std::vector<std::string>{"fresh.png"});

  // A new preview that alone exceeds the limit stays, and is the oldest one here.
  preview("small.png", 8, 8, -5);
  // 5000 x 5000 at four bytes a pixel is 100,000,000 bytes, above the limit on its own, so the
  // newer small.png and fresh.png both go.
  const fs::path huge = preview("huge.png", 5000, 5000, 20);
  ASSERT_TRUE(prune_preview_cache(folder_, huge).has_value());
  EXPECT_EQ(names(), std::vector<std::string>{"huge.png"});
}

TEST_F(PreviewCacheTest, OnlyReadablePngEntriesAreCountedOrDeleted) {
  for (int i = 0; i < 30; ++i) preview("p" + std::to_string(100 + i) + ".png", 1, 1, 100 - i);
  // Old, but not counted: capital extension, no image, a folder, another extension.
  preview("OLD.PNG", 1, 1, 500);
  velloquin::testing::write_text(folder_ / "broken.png", "not an image");
  set_last_write(folder_ / "broken.png", seconds_from(base_, -500));
  fs::create_directory(folder_ / "folder.png");
  preview("other.webp", 1, 1, 500);
  // A running render's temporary file counts like any preview.
  preview(".preview-1-2-3.tmp.png", 1, 1, 1000);
  ASSERT_TRUE(prune_preview_cache(folder_, folder_ / "p129.png").has_value());
  const auto left = names();
  for (const char* kept : {"OLD.PNG", "broken.png", "folder.png", "other.webp"}) {
    EXPECT_NE(std::find(left.begin(), left.end(), kept), left.end()) << kept;
  }
  EXPECT_EQ(std::find(left.begin(), left.end(), ".preview-1-2-3.tmp.png"), left.end());
  // Thirty previews and the temporary file make 31 counted. The temporary file and p100 to p105
  // go, which leaves the 24 from p106 to p129 beside the four uncounted entries.
  EXPECT_EQ(left.size(), 4u + 24u);
  EXPECT_EQ(std::find(left.begin(), left.end(), "p105.png"), left.end());
  EXPECT_NE(std::find(left.begin(), left.end(), "p106.png"), left.end());
}

// A link in place of the cache folder is not the cache folder: nothing it leads to is listed or deleted.
TEST_F(PreviewCacheTest, ALinkedFolderIsNeitherListedNorPruned) {
  for (int i = 0; i < 30; ++i) preview("p" + std::to_string(100 + i) + ".png", 64, 64, 100 - i);
  const fs::path link = folder_ / "linked-cache";
  fs::create_directory_symlink(folder_, link);
  auto failed = prune_preview_cache(link, link / "p129.png");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, ErrorCode::internal);
  EXPECT_EQ(failed.error().message, "A filesystem operation failed.");
  // The 30 previews and the link itself, which lies in the same folder.
  EXPECT_EQ(names().size(), 31u);
}

TEST_F(PreviewCacheTest, AFolderThatCannotBeListedFails) {
  auto failed = prune_preview_cache(folder_ / "missing", folder_ / "missing" / "a.png");
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().code, ErrorCode::not_found);
  EXPECT_EQ(failed.error().message, "A filesystem operation failed.");
}

}  // namespace
}  // namespace velloquin::preview
