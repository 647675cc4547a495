/*
 * Checks that a job's staged sheet, frames folder and metadata reach their planned paths together
 * or not at all. The fixture keeps staged files named "walk" beside an empty destination and
 * builds matching results and plans named "hero", so a test can leave out an output or allow
 * replacement. install_batch_job_outputs copies into a staging folder inside the destination and
 * then renames each artifact into place. Scripted file operations record those renames and can
 * fail or interfere at a chosen one. After each run the tests read the destination back, since
 * leftovers matter as much as the installed files.
 */
#include "batch/output_install.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/file_ops_test_support.hpp"
#include "support/scratch_env.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;
using export_::testing::Op;
using export_::testing::ScriptedOps;
using velloquin::testing::read_text;
using velloquin::testing::write_text;
using workspace::expect_error;

class OutputInstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Paths taken from recorded calls and from the completed list are compared with paths built on
    // this root, so it has to be in resolved form.
    root_ = fs::canonical(scratch_.path());
    staged_dir_ = root_ / "ws" / "batch-staging";
    fs::create_directories(staged_dir_ / "walk_frames");
    // Each file has its own text, so reading a destination back tells which source it came from.
    // The lengths of the sheet and metadata texts also enter the free-space figures checked
    // further down.
    write_text(staged_dir_ / "walk.png", "new sheet");
    write_text(staged_dir_ / "walk_frames" / "walk_0001.png", "new frame 1");
    write_text(staged_dir_ / "walk_frames" / "walk_0002.png", "new frame 2");
    write_text(staged_dir_ / "walk.json", "{\"new\":true}");
    out_ = root_ / "out";
    fs::create_directories(out_);
  }

  // The flags must agree with those given to plan(), because an output is present on both sides or
  // on neither. Metadata has no flag: it is part of every job.
  model::ExportResult staged(bool sheet = true, bool frames = true) const {
    model::ExportResult r;
    if (sheet) r.sheetPath = (staged_dir_ / "walk.png").string();
    if (frames) r.framesDirectory = (staged_dir_ / "walk_frames").string();
    r.metadataPath = (staged_dir_ / "walk.json").string();
    // Arbitrary but recognisable values, which the install has to pass through unchanged into its
    // answer.
    r.layout = {1, 2, 64, 32, false};
    r.frameCount = 2;
    return r;
  }

  model::BatchOutputPlan plan(bool sheet = true, bool frames = true, bool replace = false) const {
    model::BatchOutputPlan p;
    p.jobId = "job-1";
    // Differs from the staged name so that the renaming shows. Only the top-level outputs take it:
    // the files inside the frames folder keep their "walk_" names.
    p.baseName = "hero";
    p.destinationPath = out_.string();
    p.metadataPath = (out_ / "hero.json").string();
    if (sheet) p.sheetPath = (out_ / "hero.png").string();
    if (frames) p.framesDirectory = (out_ / "hero_frames").string();
    p.replace = replace;
    return p;
  }

  // What the destination folder holds, by name.
  std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared
    // with a list.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Checks only the outputs it is told of. Whether anything else was left behind is for entries()
  // to show.
  void expect_installed(bool sheet, bool frames) const {
    if (sheet) {
      EXPECT_EQ(read_text(out_ / "hero.png"), "new sheet");
    }
    if (frames) {
      EXPECT_EQ(read_text(out_ / "hero_frames" / "walk_0001.png"), "new frame 1");
      EXPECT_EQ(read_text(out_ / "hero_frames" / "walk_0002.png"), "new frame 2");
    }
    EXPECT_EQ(read_text(out_ / "hero.json"), "{\"new\":true}");
  }

  velloquin::testing::ScratchFolder scratch_;
  fs::path root_;
  fs::path staged_dir_;
  fs::path out_;
};

TEST_F(OutputInstallTest, CopiesEachPresentOutputAsNumberedArtifactsAndAnswersThePlannedPaths) {
  struct Case {
    bool sheet;
    bool frames;
    std::vector<std::string> artifacts;  // as renamed onto their destinations, in order
  };
  // Numbers go to the outputs that are present, in the order sheet, frames, metadata, with no
  // gaps: without a sheet the frames folder becomes artifact-0 and the metadata artifact-1.
  const Case cases[] = {
      {true, true, {"artifact-0 hero.png", "artifact-1 hero_frames", "artifact-2 hero.json"}},
      {false, true, {"artifact-0 hero_frames", "artifact-1 hero.json"}},
      {true, false, {"artifact-0 hero.png", "artifact-1 hero.json"}},
      {false, false, {"artifact-0 hero.json"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "sheet " << c.sheet << " frames " << c.frames);
    // These plans do not allow replacement, so outputs of the previous round would count as
    // collisions.
    fs::remove_all(out_);
    fs::create_directories(out_);
    ScriptedOps ops;
    auto installed = install_batch_job_outputs(staged(c.sheet, c.frames), plan(c.sheet, c.frames), ops.ops());
    ASSERT_TRUE(installed) << installed.error().message;

    std::vector<std::string> renamed;
    for (const auto& call : ops.calls_of(Op::rename)) {
      // The staging folder sits directly in the destination, which keeps the renames within one
      // folder tree instead of moving files from the workspace.
      EXPECT_EQ(call.from.parent_path().parent_path(), out_);
      EXPECT_TRUE(call.from.parent_path().filename().string().starts_with(".velloquin-stage-"));
      renamed.push_back(call.from.filename().string() + " " + call.to.filename().string());
    }
    // Compares the full list of renames, so an extra one, such as moving a backup aside when
    // nothing is replaced, would fail here as well.
    EXPECT_EQ(renamed, c.artifacts);

    const model::BatchOutputPlan p = plan(c.sheet, c.frames);
    // The answer names the planned destinations, not the staged files, and an output that was left
    // out stays empty.
    EXPECT_EQ(installed->sheetPath, p.sheetPath);
    EXPECT_EQ(installed->framesDirectory, p.framesDirectory);
    EXPECT_EQ(installed->metadataPath, p.metadataPath);
    EXPECT_EQ(installed->layout, staged().layout);
    EXPECT_EQ(installed->frameCount, 2u);
    expect_installed(c.sheet, c.frames);
    // No staging folder or backup is left, and the staged outputs stay for the workspace removal.
    EXPECT_EQ(entries(out_).size(), 1u + c.sheet + c.frames);
    EXPECT_TRUE(fs::exists(staged_dir_ / "walk.json"));
  }
}

TEST_F(OutputInstallTest, AnOutputThatAppearedAfterThePreflightIsACollisionAndStaysUntouched) {
  // A plain file stands where a folder is planned, so whatever holds the name counts as a
  // collision, not just an entry of the same kind.
  write_text(out_ / "hero_frames", "someone else's file");
  auto installed = install_batch_job_outputs(staged(), plan());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::batch_output_collision,
               "A planned output changed after preflight.", std::nullopt);
  EXPECT_EQ(read_text(out_ / "hero_frames"), "someone else's file");
  // The sheet had a free path, yet it is not installed either: one collision holds back the whole
  // job.
  EXPECT_EQ(entries(out_), std::vector<std::string>{"hero_frames"});
}

TEST_F(OutputInstallTest, AnOutputThatAppearsJustBeforeItsRenameIsACollisionAndStaysUntouched) {
  // The outcome must be the same whether or not the file operations support an exchange.
  for (const auto exchange : {export_::testing::Exchange::supported, export_::testing::Exchange::refused}) {
    fs::remove_all(out_);
    fs::create_directories(out_);
    ScriptedOps ops(exchange);
    ops.set_fault([&](const export_::testing::Call& call) -> std::optional<error::IoError> {
      // The hook runs before the rename it is told of. Artifact-2 is the metadata, so the sheet
      // and frames are already in place when the foreign file appears, after any earlier check of
      // the path. Returning no error lets the real rename meet it.
      if (call.op == Op::rename && call.from.filename() == "artifact-2") write_text(out_ / "hero.json", "theirs");
      return std::nullopt;
    });
    auto installed = install_batch_job_outputs(staged(), plan(), ops.ops());
    ASSERT_FALSE(installed);
    expect_error(installed.error(), ErrorCode::batch_output_collision, "A planned output changed after preflight.",
                 std::nullopt);
    EXPECT_EQ(read_text(out_ / "hero.json"), "theirs");
    // Only the foreign file remains, so the sheet and frames installed before it were taken out
    // again.
    EXPECT_EQ(entries(out_), std::vector<std::string>{"hero.json"});
  }
}

TEST_F(OutputInstallTest, ReplaceOverwritesEarlierOutputsAndNeverEmptiesALinkedFramesFolder) {
  write_text(out_ / "hero.png", "old sheet");
  write_text(out_ / "hero.json", "old metadata");
  // The user's own folder of frames, reached through a link at the planned frames path.
  const fs::path keep = root_ / "keep";
  fs::create_directories(keep);
  write_text(keep / "precious.png", "mine");
  fs::create_directory_symlink(keep, out_ / "hero_frames");

  auto installed = install_batch_job_outputs(staged(), plan(true, true, true));
  ASSERT_TRUE(installed) << installed.error().message;
  expect_installed(true, true);
  // The link itself gives way to a real folder. Writing or deleting through it would have changed
  // the folder it points to.
  EXPECT_FALSE(fs::is_symlink(out_ / "hero_frames"));
  EXPECT_EQ(entries(keep), std::vector<std::string>{"precious.png"});
  EXPECT_EQ(read_text(keep / "precious.png"), "mine");
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"hero.json", "hero.png", "hero_frames"}));
}

TEST_F(OutputInstallTest, AFailedInstallRestoresWhatItReplaced) {
  write_text(out_ / "hero.png", "old sheet");
  write_text(out_ / "hero.json", "old metadata");
  ScriptedOps ops;
  ops.set_fault([](const export_::testing::Call& call) -> std::optional<error::IoError> {
    // Fails the last of three renames, when the old sheet has already been replaced and a new
    // frames folder is in place.
    if (call.op == Op::rename && call.from.filename() == "artifact-2") return error::IoError::from_errno(EIO);
    return std::nullopt;
  });
  auto installed = install_batch_job_outputs(staged(), plan(true, true, true), ops.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::export_failed, "The complete export could not be installed.",
               "Input/output error (os error 5)");
  EXPECT_EQ(read_text(out_ / "hero.png"), "old sheet");
  EXPECT_EQ(read_text(out_ / "hero.json"), "old metadata");
  // There was no frames folder before, so undoing the install means removing the new one as well
  // as bringing back the old files.
  EXPECT_EQ(entries(out_), (std::vector<std::string>{"hero.json", "hero.png"}));
}

TEST_F(OutputInstallTest, FailuresBeforeTheInstallLeaveTheDestinationAsItWas) {
  write_text(out_ / "hero.json", "old metadata");
  {
    SCOPED_TRACE("a staged output is missing");
    // The plan still asks for frames, so the copy meets a missing source. The later blocks leave
    // frames out because this folder stays gone.
    fs::remove_all(staged_dir_ / "walk_frames");
    auto installed = install_batch_job_outputs(staged(), plan(true, true, true));
    ASSERT_FALSE(installed);
    expect_error(installed.error(), ErrorCode::not_found, "A filesystem operation failed.",
                 "No such file or directory (os error 2)");
  }
  {
    SCOPED_TRACE("too little free space");
    // Stands in for a nearly full disk. It has more room than the 21 bytes being copied, so the
    // refusal comes from the margin: 67108864 + 21 = 67108885 bytes are required.
    const export_::FreeSpaceQuery tiny = [](const fs::path&) -> platform::IoResult<std::uint64_t> {
      return 1000;
    };
    auto installed = install_batch_job_outputs(staged(true, false), plan(true, false, true),
                                               export_::default_file_ops(), tiny);
    ASSERT_FALSE(installed);
    // The staged sheet (9 bytes) and metadata (12 bytes), with the 64 MiB margin.
    expect_error(installed.error(), ErrorCode::export_failed,
                 "The destination does not have enough free space for transactional export.",
                 "required=67108885; estimate=21");
  }
  // Covers both failures above: no staging folder and no partial output may remain.
  EXPECT_EQ(entries(out_), std::vector<std::string>{"hero.json"});
  EXPECT_EQ(read_text(out_ / "hero.json"), "old metadata");

  // A free-space query that fails lets the install go on.
  const export_::FreeSpaceQuery broken = [](const fs::path&) -> platform::IoResult<std::uint64_t> {
    return platform::io_fail(error::IoError::from_errno(ENOSYS));
  };
  auto installed = install_batch_job_outputs(staged(true, false), plan(true, false, true),
                                             export_::default_file_ops(), broken);
  ASSERT_TRUE(installed) << installed.error().message;
  expect_installed(true, false);
}

TEST_F(OutputInstallTest, RecordsOnlyFoldersThatExist) {
  state::CompletedBatchOutputs outputs;
  record_completed_batch_output(outputs, (root_ / "missing").string());
  record_completed_batch_output(outputs, out_.string() + "/./");
  record_completed_batch_output(outputs, out_.string());
  // The missing folder is passed over without an error. The spelling with "/./" and the plain one
  // resolve to the same path and leave a single entry.
  EXPECT_EQ(outputs.snapshot().value(), std::vector<fs::path>{out_});
}

}  // namespace
}  // namespace velloquin::batch
