/*
 * Runs whole exports through run_export on small generated frames and checks the answer, the
 * progress events and what is left on disk. A typical test builds a request, changes a few
 * settings, and passes in a cancel flag, a progress sink and an ExportEnvironment, which can
 * replace the free-space query, file operations, worker counts and memory budget. The tests follow
 * an export in its own order: refusals before any work, composition, then installation and
 * recovery. Failure tests also check that no staging folder remains, except where its removal is
 * made to fail. The later tests compare runs that must write the same bytes, whatever the number
 * of workers or the memory budget.
 */
#include "export/export_pipeline.hpp"

#include <array>
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "support/export_test_support.hpp"
#include "support/file_ops_test_support.hpp"
#include "support/file_size_limit.hpp"
#include "support/fsync_faults.hpp"
#include "support/watchdog.hpp"

namespace velloquin::export_ {
namespace {

using testing::Event;
using testing::ExportTest;
using testing::read_png;
using testing::RecordingProgress;
using testing::tree;
using velloquin::testing::write_text;
using workspace::expect_error;
namespace ti = test_images;
namespace fs = std::filesystem;
using error::IoError;

const json::Object& object_of(const json::Value& value) {
  return value.as_object();
}
std::uint64_t u(const json::Value& value) {
  return value.as_number().u;
}

TEST_F(ExportTest, RefusalsComeInTheirOrder) {
  // Each case starts from a valid request for two frames and spoils it with its change. Where
  // several things are wrong at once, the expected error is the one checked first.
  struct Case {
    const char* what;
    std::function<void(model::ExportRequest&)> change;
    ErrorCode code;
    std::string message;
    std::optional<std::string> detail;
  };
  const std::string json_target = (out() / "walk.json").string();
  const Case cases[] = {
      {"canvas before all else",
       [](auto& r) {
         // Three faults at once: the canvas, the frame list and the name. Only the canvas may be
         // reported.
         r.canvas.width = 0;
         r.frames.clear();
         r.baseName = "";
       },
       ErrorCode::invalid_input, "Canvas width and height must be between 1 and 4096 pixels.", std::nullopt},
      {"canvas too tall", [](auto& r) { r.canvas.height = 4097; }, ErrorCode::invalid_input,
       "Canvas width and height must be between 1 and 4096 pixels.", std::nullopt},
      {"nothing included, before formats and name",
       [](auto& r) {
         // The frames stay in the request but none is included, which counts as having nothing to
         // export.
         for (auto& f : r.frames) f.included = false;
         r.exportSequence = r.exportSheet = false;
         r.baseName = "..";
       },
       ErrorCode::invalid_input, "At least one frame must be selected.", std::nullopt},
      {"formats before the name",
       [](auto& r) {
         r.exportSequence = r.exportSheet = false;
         r.baseName = " ";
       },
       ErrorCode::invalid_input, "Choose PNG frames, a sprite sheet, or both.", std::nullopt},
      {"name", [](auto& r) { r.baseName = " .. "; }, ErrorCode::invalid_input, "Enter a valid export name.",
       std::nullopt},
      {"empty destination", [](auto& r) { r.destinationPath = ""; }, ErrorCode::access_denied,
       "The export folder could not be accessed.", "No such file or directory (os error 2)"},
      {"destination is a file",
       [this](auto& r) {
         // The file is made outside out(), so the loop below removes it separately before the next
         // case.
         write_text(scratch_.path() / "file", "x");
         r.destinationPath = (scratch_.path() / "file").string();
       },
       ErrorCode::internal, "A filesystem operation failed.", "Not a directory (os error 20)"},
      {"metadata target exists, whatever is exported",
       [&](auto& r) {
         // The sheet and frame folder do not exist yet, so the conflict can come from the metadata
         // file alone.
         fs::create_directories(out());
         write_text(out() / "walk.json", "old");
         r.exportSequence = false;
       },
       ErrorCode::conflict, json_target + " already exists. Confirm overwrite to continue.", std::nullopt},
      {"a dangling link at a target counts as existing",
       [&](auto& r) {
         fs::create_directories(out());
         // A check that follows links would find nothing here, as the link's target is missing.
         // The name is taken all the same.
         fs::create_symlink(scratch_.path() / "nowhere", out() / "walk.json");
         r.exportSheet = false;
       },
       ErrorCode::conflict, json_target + " already exists. Confirm overwrite to continue.", std::nullopt},
      {"working memory, from the headers alone",
       [this](auto& r) {
         // The file holds a header for 9000 by 9000 pixels and no image data, so a decode could
         // not succeed. The expected total of 2279544320 bytes is above the limit of 2147483648,
         // which is 2 GiB.
         r.frames = {add_frame("huge.png", ti::png_header_only(9000, 9000), 0)};
         r.canvas.width = r.canvas.height = 4096;
       },
       ErrorCode::export_failed, "The planned export exceeds Velloquin's bounded working-memory limit.",
       "accounted_bytes=2279544320; limit=2147483648"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one destination, so the files and links planted by one must be gone before
    // the next.
    fs::remove_all(out());
    fs::remove(scratch_.path() / "file");
    model::ExportRequest r = request(add_frames(2));
    c.change(r);
    RecordingProgress progress;
    auto result = run_export(r, state::CancelFlag(), progress.sink());
    ASSERT_FALSE(result);
    expect_error(result.error(), c.code, c.message, c.detail);
    // A refusal comes before the first composed frame and leaves no staging folder behind.
    EXPECT_TRUE(progress.events.empty());
    EXPECT_TRUE(leftovers().empty());
  }
}

TEST_F(ExportTest, FreeSpaceAndCancellationAreCheckedBeforeTheStagingFolder) {
  ExportEnvironment tight;
  // Stands in for the real query and reports one million bytes free, so the result does not depend
  // on the disk the test runs on.
  tight.free_space = [](const fs::path&) -> platform::IoResult<std::uint64_t> { return 1'000'000; };
  auto full = run_export(request(add_frames(2)), state::CancelFlag(), {}, tight);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message,
            "The destination does not have enough free space for transactional export.");
  EXPECT_TRUE(full.error().detail->starts_with("required=")) << *full.error().detail;

  state::CancelFlag cancel;
  // The flag is set before the call, so the first check that looks at it must stop the export.
  cancel.cancel();
  auto cancelled = run_export(request(add_frames(2)), cancel, {});
  ASSERT_FALSE(cancelled);
  expect_error(cancelled.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
  // The destination folder itself stays after a cancelled export. It is only required to be empty.
  EXPECT_TRUE(fs::is_directory(out()));
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ExportTest, ExportsFramesSheetAndMetadata) {
  std::vector<model::FrameInfo> frames = add_frames(4);
  // The source indexes have gaps, so the output numbering can be seen to follow the position among
  // the included frames and not the index.
  frames[0].index = 7, frames[2].index = 9, frames[3].index = 12;
  frames[1].included = false;
  model::ExportRequest r = request(frames);
  // The surrounding spaces are dropped and the colon becomes an underscore, which gives run_left
  // in each output name.
  r.baseName = " run:left ";
  RecordingProgress progress;
  auto result = run_export(r, state::CancelFlag(), progress.sink());
  ASSERT_TRUE(result) << result.error().message;

  // The result reports resolved paths, so the expected ones are built from the canonical folder.
  const fs::path d = fs::canonical(out());
  EXPECT_EQ(result->sheetPath, (d / "run_left.png").string());
  EXPECT_EQ(result->framesDirectory, (d / "run_left_frames").string());
  EXPECT_EQ(result->metadataPath, (d / "run_left.json").string());
  EXPECT_EQ(result->frameCount, 3u);
  // Three included frames of 16 pixels side by side: 3 * 16 = 48 wide and one row of 16 high.
  EXPECT_EQ(result->layout, (model::SheetLayout{.rows = 1, .columns = 3, .width = 48, .height = 16}));

  // The total counts included frames, so it is 3 and not 4, and the events come in export order.
  EXPECT_EQ(progress.events, (std::vector<Event>{{1, 3, "Composed frame 1 of 3."},
                                                 {2, 3, "Composed frame 2 of 3."},
                                                 {3, 3, "Composed frame 3 of 3."}}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(d)) names.push_back(entry.path().filename().string());
  // Directory iteration has no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"run_left.json", "run_left.png", "run_left_frames"}));

  // The keyed frames, halved onto the canvas; the block's colour survives, the green does not.
  const auto sheet = read_png(d / "run_left.png");
  ASSERT_EQ(sheet.width, 48u);
  for (int n = 1; n <= 3; ++n) {
    const auto frame = read_png(d / "run_left_frames" / ("frame_00000" + std::to_string(n) + ".png"));
    ASSERT_EQ(frame.width, 16u);
    ASSERT_EQ(frame.height, 16u);
    for (std::uint32_t y = 0; y < 16; ++y) {
      for (std::uint32_t x = 0; x < 16; ++x) {
        // Frame n has its cell at x = (n - 1) * 16, so the third frame starts at 32. The frame
        // file and the sheet must agree pixel for pixel.
        EXPECT_EQ(sheet.at((n - 1) * 16 + x, y), frame.at(x, y));
        EXPECT_NE(frame.at(x, y), (image_decode::Rgba8{0, 255, 0, 255}));
      }
    }
  }
  EXPECT_EQ(read_png(d / "run_left_frames" / "frame_000001.png").at(1, 1),
            (image_decode::Rgba8{200, 40, 60, 255}));
  // File numbers run from 1 without gaps, so three included frames end at frame_000003.png.
  EXPECT_FALSE(fs::exists(d / "run_left_frames" / "frame_000004.png"));

  auto metadata = json::parse_value(velloquin::testing::read_text(d / "run_left.json"));
  ASSERT_TRUE(metadata);
  const auto& doc = object_of(*metadata);
  EXPECT_EQ(doc.at("originalSourceName").as_string(), "walk.mp4");
  EXPECT_EQ(u(doc.at("columns")), 3u);
  EXPECT_EQ(object_of(doc.at("processing")).at("targetHex").as_string(), "#00FF00");
  EXPECT_TRUE(object_of(doc.at("bounds")).at("sharedCrop").is_null());
  const auto& entries = doc.at("frames").as_array();
  ASSERT_EQ(entries.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    const auto& entry = object_of(entries[i]);
    // Order counts included frames from zero. The source indexes 7, 9 and 12 do not appear in it.
    EXPECT_EQ(u(entry.at("order")), i);
    EXPECT_EQ(u(entry.at("x")), 16 * i);
    EXPECT_EQ(u(entry.at("sourceWidth")), 32u);
    EXPECT_EQ(u(entry.at("contentWidth")), 16u);
    // The scale is recorded as the fraction 16/32: a 32-pixel frame fitted to a 16-pixel canvas.
    EXPECT_EQ(u(entry.at("scaleNumerator")), 16u);
    EXPECT_EQ(u(entry.at("scaleDenominator")), 32u);
    EXPECT_TRUE(entry.at("bounds").is_null());
  }
  // The second entry is the third frame added, because f1.png was excluded.
  EXPECT_EQ(object_of(entries[1]).at("sourcePath").as_string(), "f2.png");
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExportTest, CellsFollowColumnsMarginAndPaddingAndTheGapsStayTransparent) {
  model::ExportRequest r = request(add_frames(5, 64));
  r.canvas.width = r.canvas.height = 64;
  // Four columns, 1 pixel of padding between cells and 2 pixels of margin around the sheet.
  r.sheet = {4, 1, 2};
  r.processing.enabled = false;  // opaque frames show where the cells are
  auto result = run_export(r, state::CancelFlag(), {});
  ASSERT_TRUE(result) << result.error().message;
  // Width is 2 * 2 + 4 * 64 + 3 * 1 = 263, and height is 2 * 2 + 2 * 64 + 1 = 133. Padding lies
  // between cells, so there is one gap fewer than there are cells.
  EXPECT_EQ(result->layout, (model::SheetLayout{.rows = 2, .columns = 4, .width = 263, .height = 133}));
  auto metadata = json::parse_value(velloquin::testing::read_text(out() / "walk.json"));
  // The fifth frame opens the second row: x is the margin of 2, and y is 2 + 64 + 1 = 67.
  const auto& fifth = object_of(metadata->as_object().at("frames").as_array()[4]);
  EXPECT_EQ(u(fifth.at("x")), 2u);
  EXPECT_EQ(u(fifth.at("y")), 67u);

  const auto sheet = read_png(out() / "walk.png");
  const image_decode::Rgba8 clear{0, 0, 0, 0};
  for (std::uint32_t x = 0; x < sheet.width; ++x) {
    // Row 0 lies in the top margin, and row 132 below is the last row of the bottom margin.
    EXPECT_EQ(sheet.at(x, 0), clear);
    EXPECT_EQ(sheet.at(x, 66), clear);  // the padding row between the two rows of cells
    EXPECT_EQ(sheet.at(x, 132), clear);
  }
  // Column 66 is the gap after the first cell, which covers columns 2 to 65.
  for (std::uint32_t y = 0; y < sheet.height; ++y) EXPECT_EQ(sheet.at(66, y), clear);
  EXPECT_EQ(sheet.at(2, 67).a, 255);
  // The second cell of the second row starts at 2 + 64 + 1 = 67 in both directions, and five
  // frames do not reach it.
  EXPECT_EQ(sheet.at(67, 67), clear);  // the sixth cell is empty
}

TEST_F(ExportTest, SheetOnlyAndFramesOnly) {
  model::ExportRequest sheet_only = request(add_frames(3));
  sheet_only.exportSequence = false;
  // An earlier frame folder is neither looked at nor replaced.
  fs::create_directories(out() / "walk_frames");
  // Overwrite is off in this request, so the run would end in a conflict if the frame folder
  // counted as a target.
  write_text(out() / "walk_frames" / "keep", "mine");
  auto sheet = run_export(sheet_only, state::CancelFlag(), {});
  ASSERT_TRUE(sheet) << sheet.error().message;
  EXPECT_EQ(sheet->framesDirectory, std::nullopt);
  EXPECT_EQ(velloquin::testing::read_text(out() / "walk_frames" / "keep"), "mine");
  auto metadata = json::parse_value(velloquin::testing::read_text(out() / "walk.json"));
  EXPECT_EQ(u(object_of(metadata->as_object().at("frames").as_array()[2]).at("x")), 32u);

  model::ExportRequest frames_only = request(add_frames(3));
  frames_only.exportSheet = false;
  // Needed because the first export has left walk.json, and metadata is written whatever else is
  // exported.
  frames_only.overwrite = true;
  // Takes the place of the first export's sheet. Its text must survive, since a sheet that is not
  // exported is not replaced even with overwrite on.
  write_text(out() / "walk.png", "an earlier sheet");
  fs::remove_all(out() / "walk_frames");
  auto frames = run_export(frames_only, state::CancelFlag(), {});
  ASSERT_TRUE(frames) << frames.error().message;
  EXPECT_EQ(frames->sheetPath, std::nullopt);
  EXPECT_EQ(velloquin::testing::read_text(out() / "walk.png"), "an earlier sheet");
  EXPECT_TRUE(fs::exists(out() / "walk_frames" / "frame_000003.png"));
  metadata = json::parse_value(velloquin::testing::read_text(out() / "walk.json"));
  // The metadata describes the sheet's layout even when no sheet is written: one row, with the
  // second frame at x = 16.
  EXPECT_EQ(u(metadata->as_object().at("rows")), 1u);
  EXPECT_EQ(u(object_of(metadata->as_object().at("frames").as_array()[1]).at("x")), 16u);
}

TEST_F(ExportTest, ReexportWithoutOverwriteConflictsAndWithOverwriteReplacesTheWholeFolder) {
  ASSERT_TRUE(run_export(request(add_frames(10)), state::CancelFlag(), {}));
  const auto before = tree(out());
  // Ten frames, their folder, the sheet and the metadata make thirteen entries.
  ASSERT_EQ(before.size(), 13u);

  auto refused = run_export(request(add_frames(4)), state::CancelFlag(), {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::conflict);
  const auto after_refusal = tree(out());
  // The refused export must change neither names nor contents, so the whole tree is compared.
  EXPECT_EQ(after_refusal, before);

  model::ExportRequest again = request(add_frames(4));
  again.overwrite = true;
  ASSERT_TRUE(run_export(again, state::CancelFlag(), {}));
  std::vector<std::string> frames;
  for (const auto& entry : fs::directory_iterator(out() / "walk_frames"))
    frames.push_back(entry.path().filename());
  std::sort(frames.begin(), frames.end());
  // Frames 5 to 10 of the first export are gone: the folder is replaced as a whole and not merged
  // with the new one.
  EXPECT_EQ(frames, (std::vector<std::string>{"frame_000001.png", "frame_000002.png", "frame_000003.png",
                                              "frame_000004.png"}));
  EXPECT_TRUE(leftovers().empty());
}

TEST_F(ExportTest, BoundsPlanIsAppliedAndRecorded) {
  model::ExportRequest r = request(add_frames(3));
  r.bounds = {true, 16, true, 1, model::MotionMode::stabilizeBottomCenter};
  auto result = run_export(r, state::CancelFlag(), {});
  ASSERT_TRUE(result) << result.error().message;
  auto metadata = json::parse_value(velloquin::testing::read_text(out() / "walk.json"));
  const auto& bounds = object_of(metadata->as_object().at("bounds"));
  EXPECT_TRUE(bounds.at("enabled").as_bool());
  // The block is 10 × 10; trimmed with 1 pixel of padding the crop is 12 × 12.
  const auto& crop = object_of(bounds.at("sharedCrop"));
  EXPECT_EQ(u(crop.at("width")), 12u);
  EXPECT_EQ(u(crop.at("height")), 12u);
  const auto& first = object_of(metadata->as_object().at("frames").as_array()[0]);
  // The source size stays that of the decoded frame and not that of the crop.
  EXPECT_EQ(u(first.at("sourceWidth")), 32u);
  EXPECT_FALSE(object_of(first.at("bounds")).at("clipping").as_bool());
  // The count covers the 10 by 10 block alone, so the keyed background does not qualify.
  EXPECT_EQ(u(object_of(first.at("bounds")).at("qualifyingPixelCount")), 100u);
}

TEST_F(ExportTest, MixedSizesWithBoundsFailAndLeaveNoStagingFolder) {
  std::vector<model::FrameInfo> frames = add_frames(2);
  // One pixel wider than the other frames, which is enough to break the shared coordinate space
  // that bounds need.
  frames.push_back(add_frame("odd.png", testing::sprite_frame(33, 32, 0), 5));
  model::ExportRequest r = request(frames);
  r.bounds.enabled = true;
  RecordingProgress progress;
  auto result = run_export(r, state::CancelFlag(), progress.sink(), {.parallel = {.workers = 3}});
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::invalid_bounds,
               "Selected frames must share one source coordinate space.", std::nullopt);
  // The sizes are refused before a frame is reported as composed, even with several workers.
  EXPECT_TRUE(progress.events.empty());
  EXPECT_TRUE(fs::is_empty(out()));

  // Without bounds the sizes may differ.
  r.bounds.enabled = false;
  // The same request succeeds once bounds are off, so the size difference alone was the reason for
  // the failure.
  EXPECT_TRUE(run_export(r, state::CancelFlag(), {}));
}

TEST_F(ExportTest, TheLowestFailingFrameIsTheErrorOnEveryCore) {
  std::vector<model::FrameInfo> frames = add_frames(12);
  // Gives the first bad frame an index that differs from its position, to show that the message is
  // built from the index: 9 is reported as frame 10.
  frames[3].index = 9;
  // Headers that pass the accounting, with no image data behind them.
  ti::write_bytes(frames[3].path, ti::png_header_only(32, 32));
  ti::write_bytes(frames[8].path, ti::png_header_only(32, 32));
  // With four workers the later bad frame may fail first in time. The answer must still be the
  // earlier one, as with a single worker.
  for (std::size_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    RecordingProgress progress;
    auto result =
        run_export(request(frames), state::CancelFlag(), progress.sink(), {.parallel = {.workers = workers}});
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, ErrorCode::export_failed);
    EXPECT_EQ(result.error().message, "Could not decode frame 10.");
    // The three frames before the first bad one are reported, and nothing after them, although
    // other workers may have finished later frames.
    EXPECT_EQ(progress.events.size(), 3u);
    EXPECT_TRUE(fs::is_empty(out()));
  }
}

// Frame files are flushed a few at a time at their commit: a frame whose flush fails is still the
// error, answered after the events of every frame before it and before any of its own or a later
// frame's, wherever it falls among the frames flushed with it.
TEST_F(ExportTest, AFrameWhoseFlushFailsIsTheErrorAfterTheEventsOfTheFramesBeforeIt) {
  const std::vector<model::FrameInfo> frames = add_frames(40);
  // The first and the last frame are among these, along with frames on either side of 32 and 33.
  for (std::size_t failing : {1u, 5u, 32u, 33u, 37u, 40u}) {
    for (std::size_t workers : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << "frame " << failing << ", " << workers << " workers");
      fs::remove_all(out());
      RecordingProgress progress;
      Result<model::ExportResult> result;
      {
        // The fault is tied to one frame's file name and lives in this inner scope, so it is gone
        // before the results are checked and the next round starts.
        velloquin::testing::FsyncFaults faults(
            {.files = true, .file_named = fmt::format("frame_{:06}.png", failing)});
        result = run_export(request(frames), state::CancelFlag(), progress.sink(),
                            {.parallel = {.workers = workers}});
      }
      ASSERT_FALSE(result);
      expect_error(result.error(), ErrorCode::export_failed, "An exported frame could not be synchronized.",
                   "Input/output error (os error 5)");
      // With frame 33 failing there must be exactly 32 events, which the loop below checks are
      // numbered 1 to 32 in order.
      ASSERT_EQ(progress.events.size(), failing - 1);
      for (std::size_t k = 0; k < progress.events.size(); ++k) {
        EXPECT_EQ(progress.events[k].completed, k + 1);
      }
      EXPECT_TRUE(fs::is_empty(out()));
    }
  }
}

TEST_F(ExportTest, ParallelAndSequentialExportsWriteTheSameBytes) {
  const std::vector<model::FrameInfo> frames = add_frames(23, 40);
  std::map<std::string, std::string> written[2];
  std::vector<Event> events[2];
  for (int run = 0; run < 2; ++run) {
    model::ExportRequest r = request(frames);
    r.bounds = {true, 8, true, 2, model::MotionMode::stabilizeCenter};
    r.sheet = {5, 3, 1};
    // Each run writes to its own folder. The trees can still be compared as a whole, so neither
    // file names nor metadata may depend on the destination.
    r.destinationPath = (scratch_.path() / ("run" + std::to_string(run))).string();
    RecordingProgress progress;
    // The first run uses one worker with one frame in flight, so nothing overlaps. The second has
    // six workers and seven frames in flight.
    auto result = run_export(r, state::CancelFlag(), progress.sink(),
                             {.parallel = {.workers = run == 0 ? 1u : 6u, .in_flight = run == 0 ? 1u : 7u}});
    ASSERT_TRUE(result) << result.error().message;
    written[run] = tree(r.destinationPath);
    events[run] = progress.events;
  }
  EXPECT_EQ(written[0], written[1]);
  // The events must match in order and text too, although the parallel run may finish frames in
  // another order.
  EXPECT_EQ(events[0], events[1]);
  EXPECT_EQ(events[1].size(), 23u);
}

// A sheet taller than the rows its writer holds at once, stopped by a file-size limit part way while
// frames are still being composed on several cores: the frames that wait for rows the writer will never
// free, and the writer's own bands, stop waiting, and the write error is the answer.
TEST_F(ExportTest, ASheetThatCannotBeWrittenMidCompositionEndsTheExportWithItsWriteError) {
  std::vector<model::FrameInfo> frames;
  for (std::uint32_t i = 0; i < 300; ++i) {
    // Noise hardly compresses, so the sheet's file stays close to the size of its pixels and is
    // sure to run into the limit.
    frames.push_back(add_frame("n" + std::to_string(i) + ".png", testing::noise_frame(64, 64, i), i));
  }
  model::ExportRequest r = request(frames);
  r.canvas.width = r.canvas.height = 64;
  // 300 frames in 20 columns make 15 rows, so the sheet is 1280 by 960 pixels, or 4,915,200 bytes
  // at four bytes a pixel.
  r.sheet = {20, 0, 0};
  r.processing.enabled = false;
  RecordingProgress progress;
  Result<model::ExportResult> result;
  {
    // Room for every frame file (16 KiB each) and the metadata, not for the 4.9 MB sheet.
    velloquin::testing::FileSizeLimit limit(1 << 20);
    // A waiter that is never woken would hang the test, so the export runs under a watchdog that
    // can end it.
    framework::testing::finish_or_abort("an export whose sheet cannot be written", [&] {
      result = run_export(r, state::CancelFlag(), progress.sink(), {.parallel = {.workers = 4}});
    });
  }
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::export_failed, "The sprite sheet could not be written.",
               "File too large (os error 27)");
  // Some frames must go unreported: the write error ends composition before it is complete.
  EXPECT_LT(progress.events.size(), 300u);
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ExportTest, CancellationDuringCompositionIsSeenBeforeTheNextFrame) {
  for (std::size_t workers : {1, 4}) {
    SCOPED_TRACE(workers);
    fs::remove_all(out());
    state::CancelFlag cancel;
    RecordingProgress progress;
    progress.on_event = [&](const Event& e) {
      // The flag is set from inside the third event, so a fourth event would show that a further
      // frame was reported after cancellation.
      if (e.completed == 3) cancel.cancel();
    };
    auto result =
        run_export(request(add_frames(20)), cancel, progress.sink(), {.parallel = {.workers = workers}});
    ASSERT_FALSE(result);
    expect_error(result.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
    // The count is exact with four workers as well: frames already composed by other workers must
    // not be reported.
    EXPECT_EQ(progress.events.size(), 3u);
    EXPECT_TRUE(fs::is_empty(out()));
  }
}

TEST_F(ExportTest, AFailedStagingRemovalAfterCancellationCarriesTheOriginal) {
  testing::ScriptedOps scripted;
  scripted.set_fault([](const testing::Call& call) -> std::optional<IoError> {
    // Each removal fails with EBUSY while other operations go through, so the export can stage its
    // files but cannot clean them up.
    if (call.op == testing::Op::remove) return IoError::from_errno(EBUSY);
    return std::nullopt;
  });
  state::CancelFlag cancel;
  RecordingProgress progress;
  progress.on_event = [&](const Event&) { cancel.cancel(); };
  ExportEnvironment environment;
  // The environment keeps only a pointer to the operations, so scripted must outlive the run.
  environment.file_ops = &scripted.ops();
  auto result = run_export(request(add_frames(3)), cancel, progress.sink(), environment);
  ASSERT_FALSE(result);
  // The failed cleanup replaces the error code. The cancellation that came first is carried in the
  // detail.
  EXPECT_EQ(result.error().code, ErrorCode::transaction_cleanup_failed);
  EXPECT_EQ(result.error().message, "The export failed and its staging directory could not be removed.");
  // The staging folder is still there because its removal failed, so its generated name is read
  // from the disk to build the expected text.
  const std::string staging = (fs::canonical(out()) / leftovers().at(0)).string();
  EXPECT_EQ(result.error().detail,
            "original_code=Cancelled; original=Export was cancelled.; cleanup=Device or "
            "resource busy (os error 16); staging=" +
                staging);
}

TEST_F(ExportTest, AnExceptionOnTheWayStillRemovesTheStagingFolder) {
  RecordingProgress progress;
  // Progress callbacks are the caller's code and may throw. The exception must come out of
  // run_export unchanged, with workers still active when it is raised.
  progress.on_event = [](const Event&) { throw std::bad_alloc(); };
  EXPECT_THROW((void)run_export(request(add_frames(4)), state::CancelFlag(), progress.sink(),
                                {.parallel = {.workers = 3}}),
               std::bad_alloc);
  EXPECT_TRUE(fs::is_empty(out()));
}

TEST_F(ExportTest, InstallsSheetThenFramesThenMetadata) {
  // The first export fills the destination with the real operations, so the recording below holds
  // nothing but the replacement.
  ASSERT_TRUE(run_export(request(add_frames(2)), state::CancelFlag(), {}));
  testing::ScriptedOps scripted;
  ExportEnvironment environment;
  environment.file_ops = &scripted.ops();
  model::ExportRequest again = request(add_frames(2));
  again.overwrite = true;
  ASSERT_TRUE(run_export(again, state::CancelFlag(), {}, environment));
  std::vector<std::string> moves;
  for (const auto& call : scripted.calls_of(testing::Op::rename)) {
    const std::string to = call.to.filename().string();
    // Backup names hold a generated part that changes from run to run. The prefix has 18
    // characters and 37 more are cut after it, which leaves an ending such as 0.bak that can be
    // compared.
    moves.push_back(call.from.filename().string() + " -> " +
                    (to.starts_with(".velloquin-backup-") ? to.substr(55) : to));
  }
  // Two passes: first each old output moves to its backup, then each staged output takes the freed
  // name. Both go sheet, frames, metadata, so no new output is installed while an old one is still
  // in place.
  EXPECT_EQ(moves, (std::vector<std::string>{"walk.png -> 0.bak", "walk_frames -> 1.bak",
                                             "walk.json -> 2.bak", "walk.png -> walk.png",
                                             "walk_frames -> walk_frames", "walk.json -> walk.json"}));
}

TEST_F(ExportTest, ADestinationMovedOrSwappedForALinkMidExportReceivesNothingAndKeepsNoStagingFolder) {
  const fs::path moved = scratch_.path() / "moved";
  const fs::path elsewhere = scratch_.path() / "elsewhere";
  for (const bool link : {false, true}) {
    SCOPED_TRACE(link ? "swapped for a link" : "moved away");
    // For a link left by a round, remove_all deletes the link and not the folder it points to.
    fs::remove_all(out());
    fs::remove_all(moved);
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    RecordingProgress progress;
    progress.on_event = [&](const Event& e) {
      // The swap happens once, after the first frame, when the staging folder already exists and
      // goes along with the renamed folder.
      if (e.completed != 1) return;
      fs::rename(out(), moved);
      if (link) {
        fs::create_directory_symlink(elsewhere, out());
      } else {
        fs::create_directories(out());
      }
    };
    auto result = run_export(request(add_frames(4)), state::CancelFlag(), progress.sink(),
                             {.parallel = {.workers = 1}});
    ASSERT_FALSE(result);
    expect_error(result.error(), ErrorCode::export_failed, "The complete export could not be installed.",
                 "the export folder was moved or replaced during the export");
    // All four frames are still composed: the change is noticed at installation and not while
    // frames are being written.
    EXPECT_EQ(progress.events.size(), 4u);
    // The staging folder travelled here with the rename, so an empty folder shows that it was
    // removed from its new place, not looked for under the old path.
    EXPECT_TRUE(fs::is_empty(moved));
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_empty(out()));
  }
}

TEST_F(ExportTest, ReplacingAnEarlierExportExchangesEachOutputInPlace) {
  ASSERT_TRUE(run_export(request(add_frames(3)), state::CancelFlag(), {}));
  // With exchange supported, old and new outputs trade names in one operation, so no output name
  // is missing in between.
  testing::ScriptedOps scripted(testing::Exchange::supported);
  ExportEnvironment environment;
  environment.file_ops = &scripted.ops();
  model::ExportRequest again = request(add_frames(2));
  again.overwrite = true;
  ASSERT_TRUE(run_export(again, state::CancelFlag(), {}, environment));
  std::vector<std::string> swaps;
  for (const auto& call : scripted.calls_of(testing::Op::exchange)) {
    // Exchanges aimed at other folders are left out. What counts here are the ones that land on
    // the export's own outputs.
    if (call.to.parent_path() != fs::canonical(out())) continue;
    // Within the destination's own folder: no folder changes its parent.
    EXPECT_EQ(call.from.parent_path(), call.to.parent_path());
    swaps.push_back(call.to.filename().string());
  }
  EXPECT_EQ(swaps, (std::vector<std::string>{"walk.png", "walk_frames", "walk.json"}));
  // The second export has two frames, so the old third one would show that the folder was merged.
  EXPECT_FALSE(fs::exists(out() / "walk_frames" / "frame_000003.png"));
  EXPECT_TRUE(leftovers().empty());
}

// A killed install's leftovers are put right before the targets are checked: an export without
// overwrite into a folder where a two-pass install over an earlier export was killed once it had moved
// every old output to its backup answers the conflict with the restored metadata before it composes
// anything.
TEST_F(ExportTest, WhatAKilledInstallLeftIsPutRightBeforeTheTargetsAreChecked) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer cannot follow a forked child that starts threads";
#endif
  ASSERT_TRUE(run_export(request(add_frames(2)), state::CancelFlag(), {}));
  // The state to come back to, taken before the second export touches anything.
  const auto earlier = tree(out());
  model::ExportRequest again = request(add_frames(3));
  again.overwrite = true;
  testing::run_killed_when(
      [](const testing::Call& call, int) {
        // The second pass begins: staged outputs renamed onto their destinations.
        return call.op == testing::Op::rename &&
               call.from.parent_path().filename().string().starts_with(".velloquin-stage-");
      },
      testing::Exchange::refused,
      [&](const FileOps& ops) {
        ExportEnvironment environment;
        // The operations handed in carry the kill condition, so the export must run with them and
        // not with its default ones.
        environment.file_ops = &ops;
        (void)run_export(again, state::CancelFlag(), {}, environment);
      });
  // Confirms that the kill came at the intended moment. If the old metadata were still in place,
  // the recovery below would have nothing to prove.
  ASSERT_FALSE(fs::exists(out() / "walk.json"));

  RecordingProgress progress;
  auto refused = run_export(request(add_frames(3)), state::CancelFlag(), progress.sink());
  ASSERT_FALSE(refused);
  expect_error(
      refused.error(), ErrorCode::conflict,
      (fs::canonical(out()) / "walk.json").string() + " already exists. Confirm overwrite to continue.",
      std::nullopt);
  EXPECT_TRUE(progress.events.empty());
  // The comparison takes in the whole folder, so a backup or staging folder left behind would fail
  // it as well as a missing output.
  EXPECT_EQ(tree(out()), earlier);
}

TEST_F(ExportTest, NamesAndColoursAsRecorded) {
  std::vector<model::FrameInfo> frames{add_frame("ok.png", testing::sprite_frame(8, 8, 0), 0)};
  // The byte 0xff cannot occur in valid UTF-8, so this file name cannot go into the JSON as it is.
  // The metadata records frame.png for it instead.
  frames.push_back(add_frame(std::string("bad\xff.png"), testing::sprite_frame(8, 8, 1), 1));
  model::ExportRequest r = request(frames);
  r.processing.target = {255, 0, 128};
  ASSERT_TRUE(run_export(r, state::CancelFlag(), {}));
  auto metadata = json::parse_value(velloquin::testing::read_text(out() / "walk.json"));
  // Two upper-case hex digits for each channel, with zero padded: 255, 0 and 128 become FF, 00 and
  // 80.
  EXPECT_EQ(object_of(metadata->as_object().at("processing")).at("targetHex").as_string(), "#FF0080");
  const auto& entries = metadata->as_object().at("frames").as_array();
  EXPECT_EQ(object_of(entries[0]).at("sourcePath").as_string(), "ok.png");
  EXPECT_EQ(object_of(entries[1]).at("sourcePath").as_string(), "frame.png");
}

// Frames with a soft, partly keyed fringe around the block, so that the key changes colours (spill) and
// leaves pixels faint or transparent on every side of what the pre-pass keeps.
ti::Bytes fringed_frame(std::uint32_t side, std::uint32_t shift) {
  // The frame starts as opaque key green, and a square block with its fringe is drawn over it
  // around (8 + shift, 10 + shift / 2).
  ti::Bytes pixels = ti::flat(side, side, {0, 255, 0, 255});
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * side + x) * 4;
      // The larger value is always the one subtracted from, because the coordinates are unsigned
      // and a negative difference would wrap round.
      const std::uint32_t dx = x > 8 + shift ? x - 8 - shift : 8 + shift - x;
      const std::uint32_t dy = y > 10 + shift / 2 ? y - 10 - shift / 2 : 10 + shift / 2 - y;
      // The larger of the two distances makes the rings square: distances 0 to 3 give a solid
      // block of 7 by 7 pixels, and the fringe widens it to 13 by 13.
      const std::uint32_t d = std::max(dx, dy);
      if (d < 4) {
        p[0] = 200, p[1] = 40, p[2] = 60;
      } else if (d < 7) {
        // A mix that stays near the key colour: distance 4 gives red 80 and green 231, distance 6
        // gives red 120 and green 219.
        p[0] = static_cast<std::uint8_t>(20 * d), p[1] = static_cast<std::uint8_t>(255 - 6 * d), p[2] = 30;
      }
    }
  }
  return ti::spng_encode({.width = side, .height = side}, pixels);
}

// What the export of `r` writes into `folder`_kept with its frames kept between its passes, and into
// `folder`_again with a budget of one byte, which keeps nothing: every frame is decoded again, each piece
// of work alone.
std::array<std::map<std::string, std::string>, 2> written_kept_and_decoded_again(model::ExportRequest r,
                                                                                 const fs::path& folder) {
  std::array<std::map<std::string, std::string>, 2> written;
  for (int run = 0; run < 2; ++run) {
    r.destinationPath = folder.string() + (run == 0 ? "_kept" : "_again");
    // Callers may pass the same folder again with other settings, as the variants below do, and
    // would otherwise meet a conflict.
    r.overwrite = true;
    pixel_memory::PixelMemoryBudget tiny(1);
    ExportEnvironment environment{.parallel = {.workers = 3}};
    // The first run keeps the environment's default budget. The second cannot fit even one kept
    // pixel into its single byte.
    if (run == 1) environment.budget = &tiny;
    auto result = run_export(r, state::CancelFlag(), {}, environment);
    if (!result) {
      // A fatal assertion cannot be used in a function that returns a value. The failure has to be
      // recorded here because two maps left empty would compare equal in the caller.
      ADD_FAILURE() << result.error().message;
      return written;
    }
    written[run] = tree(r.destinationPath);
  }
  return written;
}

TEST_F(ExportTest, FramesKeptFromThePrePassWriteWhatFramesDecodedAgainWrite) {
  std::vector<model::FrameInfo> frames;
  for (std::uint32_t i = 0; i < 9; ++i) {
    // The block moves 2 pixels right and 1 down with each frame, up to a centre of (24, 18), so
    // the motion modes have movement to keep or to remove.
    frames.push_back(add_frame("s" + std::to_string(i) + ".png", fringed_frame(40, 2 * i), i, 0.1 * i));
  }
  // One set of bounds, key and canvas settings. Together the variants use each of three motion
  // modes once, with trimming on and off and a different alignment each time.
  struct Variant {
    model::BoundsSettings bounds;
    model::ProcessingSettings processing;
    model::CanvasSettings canvas;
  };
  const Variant variants[] = {
      {{true, 16, false, 0, model::MotionMode::stabilizeCenter},
       {true, {0, 255, 0}, 60, 40, 70},
       {24, 20, model::HorizontalAlign::left, model::VerticalAlign::bottom}},
      {{true, 1, true, 3, model::MotionMode::preserveSourceMotion},
       {true, {0, 255, 0}, 30, 0, 0},
       {13, 13, model::HorizontalAlign::center, model::VerticalAlign::center}},
      // Nothing keyed: every frame is visible from edge to edge.
      {{true, 200, true, 0, model::MotionMode::stabilizeBottomCenter},
       {false, {0, 255, 0}, 30, 0, 0},
       {40, 40, model::HorizontalAlign::right, model::VerticalAlign::top}},
  };
  for (const Variant& v : variants) {
    model::ExportRequest r = request(frames);
    r.bounds = v.bounds;
    r.processing = v.processing;
    r.canvas = v.canvas;
    r.sheet = {4, 1, 2};
    const auto written = written_kept_and_decoded_again(r, scratch_.path() / "kept");
    EXPECT_EQ(written[0], written[1]);
  }
}

// Kept regions share slabs of a few MiB: regions that fill one and go on in the next, and a region too large
// for a slab, which gets its own buffer, write what frames decoded again write.
TEST_F(ExportTest, LargeKeptRegionsWriteWhatFramesDecodedAgainWrite) {
  // At four bytes a pixel a frame of side 500 takes 1,000,000 bytes, so ten of them come to about
  // 10 MB and cannot share one slab. A frame of side 600 takes 1,440,000 bytes.
  for (const auto [side, count] : {std::pair{500u, 10u}, {600u, 2u}}) {
    std::vector<model::FrameInfo> frames;
    for (std::uint32_t i = 0; i < count; ++i) {
      frames.push_back(add_frame("l" + std::to_string(side) + "_" + std::to_string(i) + ".png",
                                 fringed_frame(side, 3 * i), i, 0.1 * i));
    }
    model::ExportRequest r = request(frames);
    // Nothing keyed: the whole frame is the kept region.
    r.processing.enabled = false;
    r.bounds = {true, 1, true, 0, model::MotionMode::preserveSourceMotion};
    r.canvas = {64, 48, model::HorizontalAlign::center, model::VerticalAlign::center};
    r.sheet = {5, 0, 0};
    const auto written =
        written_kept_and_decoded_again(r, scratch_.path() / ("large" + std::to_string(side)));
    EXPECT_EQ(written[0], written[1]) << side;
  }
}

TEST_F(ExportTest, ExportsSharingASmallBudgetWaitForEachOtherAndWriteWhatTheyWriteAlone) {
  const std::vector<model::FrameInfo> frames = add_frames(12, 48);
  // Builds the same request again whenever it is asked for the same k, so the later steps can find
  // the destination and repeat the export. The exports differ in columns, trimming and, for the
  // last one, in having no bounds.
  auto request_for = [&](int k, bool bounds) {
    model::ExportRequest r = request(frames);
    r.bounds = {bounds, 16, k % 2 == 0, 1, model::MotionMode::stabilizeCenter};
    r.sheet = {3 + static_cast<std::uint32_t>(k), 1, 1};
    r.destinationPath = (scratch_.path() / ("shared" + std::to_string(k))).string();
    return r;
  };
  // Room for one export's base and a frame or two more: the others wait their turn.
  pixel_memory::PixelMemoryBudget budget(4 << 20);
  // Declared after the budget and the frames on purpose: a future from std::async waits for its
  // task when destroyed, so the exports end before the things they refer to do.
  std::vector<std::future<Result<model::ExportResult>>> together;
  for (int k = 0; k < 4; ++k) {
    // The number is captured by value because the loop goes on changing it while the tasks run.
    together.push_back(std::async(std::launch::async, [&, k] {
      return run_export(request_for(k, k != 3), state::CancelFlag(), {},
                        {.parallel = {.workers = 3}, .budget = &budget});
    }));
  }
  std::map<std::string, std::string> shared[4];
  for (int k = 0; k < 4; ++k) {
    auto result = together[k].get();
    ASSERT_TRUE(result) << result.error().message;
    shared[k] = tree(request_for(k, k != 3).destinationPath);
  }
  // No export may go over the shared budget, even though four of them ask for memory at the same
  // time.
  EXPECT_LE(budget.peak(), budget.capacity());
  // Whatever was reserved must have been given back once the last export has answered.
  EXPECT_EQ(budget.admitted(), 0u);
  for (int k = 0; k < 4; ++k) {
    model::ExportRequest alone = request_for(k, k != 3);
    // A separate folder keeps the shared run's files out of the way, so no overwrite is needed.
    alone.destinationPath += "-alone";
    ASSERT_TRUE(run_export(alone, state::CancelFlag(), {}, {.parallel = {.workers = 3}}));
    EXPECT_EQ(tree(alone.destinationPath), shared[k]) << k;
  }
}

TEST_F(ExportTest, AnExportWaitingForMemoryIsCancelledBeforeItMakesAnything) {
  pixel_memory::PixelMemoryBudget budget(1000);
  // Takes the entire budget and holds it to the end of the test, so the export can get past its
  // reservation only by being cancelled.
  auto everything = budget.try_reserve(1000);
  state::CancelFlag cancel;
  RecordingProgress progress;
  auto waiting = std::async(std::launch::async, [&] {
    return run_export(request(add_frames(3)), cancel, progress.sink(), {.budget = &budget});
  });
  // Waits up to 10,000 steps of at least a millisecond, about ten seconds, until the export is
  // queued. Cancelling earlier could end it before it had to wait at all.
  for (int i = 0; i < 10'000 && budget.waiting() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(budget.waiting(), 1u);
  cancel.cancel();
  auto result = waiting.get();
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
  EXPECT_TRUE(fs::is_empty(out()));
  EXPECT_TRUE(progress.events.empty());
  // The 1000 bytes still counted are the test's own reservation: the cancelled export has added
  // nothing to them.
  EXPECT_EQ(budget.admitted(), 1000u);
}

TEST_F(ExportTest, TheSheetAndEveryFrameInFlightAreCountedInTheProcessBudgetForWhatTheyHold) {
  // Tiny frames on large canvases: what a frame holds is its canvas and the encoder's buffers, far more
  // than its decoded pixels.
  model::ExportRequest r = request(add_frames(8));
  r.canvas = {256, 256, model::HorizontalAlign::center, model::VerticalAlign::center};
  r.sheet = {4, 0, 0};
  pixel_memory::PixelMemoryBudget& budget = pixel_memory::process_pixel_budget();
  // This budget is shared by the whole process, so a peak left by an earlier test has to be
  // cleared first.
  budget.reset_peak();
  ASSERT_TRUE(run_export(r, state::CancelFlag(), {}, {.parallel = {.workers = 4}}));
  // One canvas is 262,144 bytes. The bound below is eight of these, 2,097,152 bytes: four for the
  // frame's share and four for the cells of one sheet row.
  constexpr std::uint64_t kCanvasBytes = 256 * 256 * 4;
  // The canvas, its filtered rows and the deflate output of one frame, and a row of the sheet's cells.
  EXPECT_GE(budget.peak(), 4 * kCanvasBytes + 4 * kCanvasBytes);
  EXPECT_EQ(budget.admitted(), 0u);
}

TEST_F(ExportTest, AnExportLargerThanTheWholeBudgetStillRunsAlone) {
  pixel_memory::PixelMemoryBudget budget(1024);
  model::ExportRequest r = request(add_frames(5));
  r.bounds.enabled = true;
  auto result = run_export(r, state::CancelFlag(), {}, {.parallel = {.workers = 4}, .budget = &budget});
  ASSERT_TRUE(result) << result.error().message;
  // A peak above the capacity shows that the oversized request was admitted. If it had to fit
  // first, the export would wait for ever.
  EXPECT_GT(budget.peak(), budget.capacity());
  EXPECT_EQ(budget.admitted(), 0u);
}

}  // namespace
}  // namespace velloquin::export_
