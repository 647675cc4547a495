/*
 * Pins down the arithmetic that decides whether an export may start: working memory against a 2
 * GiB limit, the staging estimate in bytes, and the free space the destination needs on top of it.
 * Frames are files holding just a PNG header, so huge images cost nothing to set up. Fixture
 * helpers build frames, requests and pointer lists, which go to account_export or
 * account_export_memory. Free-space tests pass in their own query in place of a real disk, and the
 * staging-space tests sum real files in a scratch folder.
 */
#include "export/memory/accounting.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "error/error_code.hpp"
#include "support/test_images.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
namespace ti = test_images;
using error::IoError;
using workspace::expect_error;

class AccountingTest : public workspace::WorkspaceTest {
 protected:
  // A frame file holding only a PNG header of the given size: the accounting reads no more.
  model::FrameInfo header_frame(const std::string& name, std::uint32_t width, std::uint32_t height,
                                std::uint64_t index = 0) {
    // Created on first use and then shared by the test's frames. A test that builds a path from
    // workspace_ itself has to call this helper first.
    if (workspace_.empty()) workspace_ = new_workspace();
    const fs::path path = workspace_ / name;
    ti::write_bytes(path, ti::png_header_only(width, height));
    return model::FrameInfo{.index = index, .path = path.string(), .included = true};
  }

  static model::ExportRequest request(std::uint32_t canvas_width, std::uint32_t canvas_height, bool sequence,
                                      bool sheet) {
    model::ExportRequest r;
    r.canvas.width = canvas_width;
    r.canvas.height = canvas_height;
    r.exportSequence = sequence;
    r.exportSheet = sheet;
    return r;
  }

  // The pointers refer to the vector's own elements, so it must outlive them and must not grow
  // while they are in use.
  static std::vector<const model::FrameInfo*> pointers(const std::vector<model::FrameInfo>& frames) {
    std::vector<const model::FrameInfo*> out;
    for (const auto& f : frames) out.push_back(&f);
    return out;
  }

  fs::path workspace_;
};

TEST_F(AccountingTest, LargeCanvasAndFrameFitWithoutSheetAndFailWithOne) {
  std::vector<model::FrameInfo> frames{header_frame("big.png", 8000, 8000)};
  const auto ptrs = pointers(frames);

  auto without = account_export(ptrs, request(4096, 4096, true, false), model::SheetLayout{});
  ASSERT_TRUE(without) << without.error().message;
  // Six times the largest frame plus four times the canvas, at 4 bytes a pixel: 6 × 256,000,000 +
  // 4 × 67,108,864 = 1,804,435,456, below the limit of 2,147,483,648.
  EXPECT_EQ(without->accounted_bytes, 1'804'435'456u);

  // A layout of 10,000 × 10,000 pixels: SB = 400,000,000.
  auto with = account_export(ptrs, request(4096, 4096, true, true),
                             model::SheetLayout{.rows = 1, .columns = 1, .width = 10'000, .height = 10'000});
  // Adding the sheet's 400,000,000 bytes to the 1,804,435,456 above gives 2,204,435,456, which is
  // over the limit.
  ASSERT_FALSE(with);
  expect_error(with.error(), ErrorCode::export_failed,
               "The planned export exceeds Velloquin's bounded working-memory limit.",
               "accounted_bytes=2204435456; limit=2147483648");
}

TEST_F(AccountingTest, TotalEqualToTheLimitPasses) {
  std::vector<model::FrameInfo> frames{header_frame("f.png", 8192, 8192)};  // 268,435,456 bytes
  const auto ptrs = pointers(frames);
  // 6 × 268,435,456 = 1,610,612,736; + 4 × 4 = 16; the sheet brings 536,870,896 = 134,217,724 pixels × 4.
  const model::SheetLayout sheet{.rows = 1, .columns = 1, .width = 134'217'724, .height = 1};
  // The sequence is off, yet the canvas is still charged: its 16 bytes are needed to land exactly
  // on the limit, which is inclusive.
  auto at_limit = account_export(ptrs, request(1, 1, false, true), sheet);
  ASSERT_TRUE(at_limit) << at_limit.error().message;
  EXPECT_EQ(at_limit->accounted_bytes, 2'147'483'648u);

  // One more pixel adds 4 bytes, the smallest step possible here, and already fails.
  const model::SheetLayout one_more{.rows = 1, .columns = 1, .width = 134'217'725, .height = 1};
  auto above = account_export(ptrs, request(1, 1, false, true), one_more);
  ASSERT_FALSE(above);
  EXPECT_EQ(above.error().detail, "accounted_bytes=2147483652; limit=2147483648");
}

TEST_F(AccountingTest, StagingEstimateOfTenFramesWithoutSheet) {
  std::vector<model::FrameInfo> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(header_frame("f" + std::to_string(i) + ".png", 64, 64, i));
  const auto ptrs = pointers(frames);
  auto estimate = account_export_memory(ptrs, request(256, 256, true, false), model::SheetLayout{});
  ASSERT_TRUE(estimate) << estimate.error().message;
  // Each 256 × 256 PNG is put at 262,144 bytes of pixels + 1/16 of that (16,384) + 65,536, and
  // each frame adds 1,024: 345,088 in all. Ten of them and the export's own 65,536 make 3,516,416.
  // The canvas size counts, not the 64 × 64 of the source frames.
  EXPECT_EQ(*estimate, 3'516'416u);

  // Without PNG frames only the per-frame kilobyte and the export's own 64 KiB remain.
  auto sheet_only = account_export_memory(ptrs, request(256, 256, false, false), model::SheetLayout{});
  ASSERT_TRUE(sheet_only);
  EXPECT_EQ(*sheet_only, 10u * 1024 + 65'536);

  // A sheet adds SB + SB / 16 + 64 KiB.
  auto with_sheet = account_export_memory(ptrs, request(256, 256, false, true),
                                          model::SheetLayout{.rows = 1, .columns = 10, .width = 2560, .height = 256});
  ASSERT_TRUE(with_sheet);
  // SB is 2560 × 256 × 4 = 2,621,440, and a sixteenth of it is 163,840. With no sequence, the ten
  // frames add just their kilobyte each, for a total of 2,926,592.
  EXPECT_EQ(*with_sheet, 2'621'440u + 163'840 + 65'536 + 10 * 1024 + 65'536);
}

TEST_F(AccountingTest, FirstFrameOverTheHeaderLimitStopsTheAccounting) {
  // The indexes have gaps on purpose: the message must number a frame by its index plus one (6
  // becomes 7), not by its place in the list. The missing third file must not be the one reported.
  std::vector<model::FrameInfo> frames{header_frame("a.png", 10, 10, 3), header_frame("b.png", 70'000, 10, 6),
                                       model::FrameInfo{.index = 8, .path = "/nonexistent/frame.png"}};
  auto result = account_export(pointers(frames), request(16, 16, true, false), model::SheetLayout{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::export_failed);
  EXPECT_EQ(result.error().message, "Could not inspect frame 7.");
  EXPECT_TRUE(result.error().detail.has_value());
}

TEST_F(AccountingTest, HeadersReadOnSeveralThreadsAnswerTheFirstFramesError) {
  std::vector<model::FrameInfo> frames;
  for (std::uint64_t i = 0; i < 40; ++i) frames.push_back(header_frame("f" + std::to_string(i) + ".png", 10, 10, i));
  // Two bad frames that fail in different ways. With several workers the later one may be found
  // first, but the answer must still be frame 18 (index 17), as with one worker.
  frames[29] = model::FrameInfo{.index = 29, .path = "/nonexistent/frame.png"};
  frames[17] = header_frame("wide.png", 70'000, 10, 17);
  for (std::size_t workers : {1, 6}) {
    SCOPED_TRACE(workers);
    auto result =
        account_export(pointers(frames), request(16, 16, true, false), model::SheetLayout{}, {.workers = workers});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "Could not inspect frame 18.");
  }
  // Writes f17.png again with a width of 12, so a result stored in the wrong slot shows up: the
  // other frames are 10 wide.
  frames[17] = header_frame("f17.png", 12, 10, 17);
  frames[29] = header_frame("f29.png", 10, 10, 29);
  auto result = account_export(pointers(frames), request(16, 16, true, false), model::SheetLayout{}, {.workers = 6});
  ASSERT_TRUE(result) << result.error().message;
  ASSERT_EQ(result->frames.size(), 40u);
  EXPECT_EQ(result->frames[17].width, 12u);
  // 12 × 10 × 4 = 480 bytes, against 400 for each other frame.
  EXPECT_EQ(result->largest_frame_bytes, 12u * 10 * 4);
}

TEST_F(AccountingTest, MissingFrameFailsInTheWorkspaceCheck) {
  std::vector<model::FrameInfo> frames{header_frame("a.png", 10, 10)};
  // The path lies inside the workspace that header_frame has just created, so the file's absence
  // is all that is wrong with it.
  frames.push_back(model::FrameInfo{.index = 1, .path = (workspace_ / "gone.png").string()});
  auto result = account_export(pointers(frames), request(16, 16, true, false), model::SheetLayout{});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::unsafe_path);
}

TEST(FreeSpaceTest, RequiredIsEstimatePlusTheLargerMargin) {
  struct Case {
    std::uint64_t estimate;
    std::uint64_t free;
    bool passes;
    const char* detail;
  };
  // The margin is 64 MiB (67,108,864) or a tenth of the estimate, whichever is larger. 3,516,416 +
  // 67,108,864 = 70,625,280, while for 1,000,000,000 the tenth wins and gives 1,100,000,000. Each
  // pair tries the exact amount, which passes, and one byte less. An estimate of 0 still needs the
  // full 64 MiB.
  const Case cases[] = {
      {3'516'416, 70'625'280, true, nullptr},
      {3'516'416, 70'625'279, false, "required=70625280; estimate=3516416"},
      {1'000'000'000, 1'100'000'000, true, nullptr},
      {1'000'000'000, 1'099'999'999, false, "required=1100000000; estimate=1000000000"},
      {0, 67'108'864, true, nullptr},
  };
  for (const Case& c : cases) {
    // Answers with the case's figure whatever the path, so "/anywhere" need not exist.
    const FreeSpaceQuery query = [&](const fs::path&) -> platform::IoResult<std::uint64_t> { return c.free; };
    auto checked = check_free_space("/anywhere", c.estimate, query);
    EXPECT_EQ(checked.has_value(), c.passes) << c.estimate << " " << c.free;
    // error() may be read only on a failed result; if the check passed by mistake, the EXPECT_EQ
    // above has already reported it.
    if (!c.passes && !checked) {
      expect_error(checked.error(), ErrorCode::export_failed,
                   "The destination does not have enough free space for transactional export.", c.detail);
    }
  }
}

TEST(FreeSpaceTest, AFailedQueryPassesAndAnOverflowFails) {
  const FreeSpaceQuery broken = [](const fs::path&) -> platform::IoResult<std::uint64_t> {
    return platform::io_fail(IoError::from_errno(EIO));
  };
  // Unknown free space doesn't block the export, however large the estimate.
  EXPECT_TRUE(check_free_space("/anywhere", 1'000'000'000'000, broken));

  const FreeSpaceQuery plenty = [](const fs::path&) -> platform::IoResult<std::uint64_t> {
    return std::numeric_limits<std::uint64_t>::max();
  };
  // Adding the margin would wrap past 64 bits to a small number that any disk could satisfy. The
  // query reports the largest possible free space, so only the overflow check can fail here.
  auto overflow = check_free_space("/anywhere", std::numeric_limits<std::uint64_t>::max() - 10, plenty);
  ASSERT_FALSE(overflow);
  expect_error(overflow.error(), ErrorCode::export_failed, "The export staging-space estimate overflowed.",
               std::nullopt);
}

class StagingSpaceTest : public ::testing::Test {
 protected:
  // Declared before root_, which is initialized from it.
  velloquin::testing::ScratchFolder scratch_;
  fs::path root_ = scratch_.path();
};

TEST_F(StagingSpaceTest, SumsFilesRecursively) {
  fs::create_directories(root_ / "tree" / "empty");
  fs::create_directories(root_ / "tree" / "a" / "b");
  velloquin::testing::write_text(root_ / "tree" / "one", std::string(10, 'x'));
  velloquin::testing::write_text(root_ / "tree" / "a" / "two", std::string(200, 'x'));
  velloquin::testing::write_text(root_ / "tree" / "a" / "b" / "three", std::string(3000, 'x'));

  // Folders themselves count for nothing, and a path to a single file is accepted too. The whole
  // tree is 10 + 200 + 3000 = 3210.
  EXPECT_EQ(account_staging_space(root_ / "tree" / "empty"), 0u);
  EXPECT_EQ(account_staging_space(root_ / "tree" / "one"), 10u);
  EXPECT_EQ(account_staging_space(root_ / "tree"), 3210u);

  auto missing = account_staging_space(root_ / "nothing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "A filesystem operation failed.");
}

TEST_F(StagingSpaceTest, LinkLoopEndsWithAnErrorInsteadOfRecursingForever) {
  fs::create_directories(root_ / "tree" / "inner");
  velloquin::testing::write_text(root_ / "tree" / "inner" / "file", "abc");
  // Points back to its own ancestor, so the walk goes inner/back/inner/back and on, until the
  // system refuses a path with too many links. That error ends the walk, and no partial sum is
  // returned.
  fs::create_directory_symlink(root_ / "tree", root_ / "tree" / "inner" / "back");

  auto result = account_staging_space(root_ / "tree");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, ErrorCode::internal);
  EXPECT_EQ(result.error().message, "A filesystem operation failed.");
  EXPECT_EQ(result.error().detail, "Too many levels of symbolic links (os error 40)");

  // A link to a folder outside the tree is followed and counted.
  fs::create_directories(root_ / "other");
  velloquin::testing::write_text(root_ / "other" / "file", "12345");
  fs::create_directories(root_ / "tree2");
  fs::create_directory_symlink(root_ / "other", root_ / "tree2" / "link");
  // The 5 bytes are the linked file's content; the link itself adds nothing.
  EXPECT_EQ(account_staging_space(root_ / "tree2"), 5u);
}

}  // namespace
}  // namespace velloquin::export_
