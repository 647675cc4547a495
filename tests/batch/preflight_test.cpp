/*
 * Checks the batch preflight through preflight_batch_body, which validates a batch and may refuse
 * it, and examine_batch_jobs, which takes the free space and the worker settings as arguments so
 * that tests can fix them. The tests build job snapshots over files in a scratch folder and
 * compare the job records and the batch totals. Planning an output creates its folder on disk, so
 * a test that examines one batch several times removes those folders between the rounds. Jobs with
 * equal snapshots share one source check, yet each gets its own plan.
 */
#include "batch/preflight.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/batch_fixtures.hpp"
#include "batch/job_snapshot_check.hpp"
#include "platform/canonical_path.hpp"
#include "support/scratch_env.hpp"
#include "support/fake_tools.hpp"

namespace velloquin::batch {
namespace {

using model::BatchIssueSeverity;
using model::BatchJobState;
using model::BatchPreflightIssue;
using model::BatchSnapshot;

std::vector<std::string> codes(const model::BatchJobPreflight& job) {
  std::vector<std::string> out;
  for (const auto& issue : job.issues) out.push_back(issue.code);
  return out;
}

class Preflight : public testing::ScratchEnvTest {
 protected:
  BatchSnapshot batch_of(std::vector<model::BatchJobSnapshot> jobs, std::string naming = "{source}") {
    BatchSnapshot batch;
    batch.defaults = test::defaults_into(out_, std::move(naming));
    batch.jobs = std::move(jobs);
    return batch;
  }

  std::filesystem::path images_ = scratch_.path() / "images";
  std::filesystem::path out_ = scratch_.path() / "out";
};

TEST_F(Preflight, EqualSnapshotsShareOneCheckAndStillGetTheirOwnPlans) {
  auto first = test::image_job("a", images_, "walk", 3);
  auto second = first;
  second.id = "b";
  auto third = test::image_job("c", images_, "run", 2);
  const auto result = preflight_batch_body(batch_of({first, second, third}, "{source}-{index}"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  ASSERT_EQ(result->jobs.size(), 3u);
  const std::string folder = platform::canonicalize(out_)->string();
  const std::uint64_t estimate = estimate_temporary_bytes(8, 6, 16, 16, 3, 3);
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& job = result->jobs[i];
    EXPECT_EQ(job.jobId, i == 0 ? "a" : "b");
    EXPECT_EQ(job.state, BatchJobState::ready);
    EXPECT_TRUE(job.issues.empty());
    EXPECT_EQ(job.expectedFrames, 3u);
    EXPECT_EQ(job.estimatedTemporaryBytes, estimate);
    ASSERT_TRUE(job.outputPlan.has_value());
    // The index is the job's place in the batch counted from 1: i = 0 gives walk_0-1 and i = 1
    // gives walk_0-2. A shared check therefore cannot mean a shared plan.
    EXPECT_EQ(job.outputPlan->baseName, "walk_0-" + std::to_string(i + 1));
    EXPECT_EQ(job.outputPlan->destinationPath, folder);
  }
  EXPECT_EQ(result->jobs[2].outputPlan->baseName, "run_0-3");
  EXPECT_EQ(result->jobs[2].expectedFrames, 2u);
  EXPECT_EQ(result->blockingErrorCount, 0u);
  EXPECT_EQ(result->warningCount, 0u);
}

TEST_F(Preflight, TwoJobsWithOneVideoRunFfprobeOnce) {
  const auto clip = scratch_.path() / "clip.mp4";
  testing::make_test_clip(clip, {"-c:v", "libx264", "-pix_fmt", "yuv420p"});
  const auto count = scratch_.path() / "ffprobe-runs";
  testing::FakeToolFolder tools(scratch_.path() / "tools");
  // The script appends a line to the count file and then becomes the real ffprobe with the same
  // arguments, so the preflight still gets true answers while each run leaves one trace.
  tools.add("ffprobe", "echo run >> '" + count.string() + "'\nexec /usr/bin/ffprobe \"$@\"");

  model::BatchJobSnapshot job;
  job.id = "walk";
  job.snapshot = test::snapshot_over(model::ProjectSourceKind::video, {clip.string()}, 64, 48);
  auto again = job;
  again.id = "walk-again";
  auto other = job;
  other.id = "other";
  // One changed extraction setting makes the snapshot unequal, so the same video is probed again.
  // Taking every second of the 38 frames leaves 19.
  other.snapshot.extraction.everyNth = 2;
  const auto result = preflight_batch_body(batch_of({job, again, other}, "{index}"));
  ASSERT_TRUE(result.has_value()) << result.error().message;
  EXPECT_EQ(testing::read_text(count), "run\nrun\n")
      << "one run for the two equal snapshots, one for the third";
  EXPECT_EQ(result->jobs[0].expectedFrames, 38u);
  EXPECT_EQ(result->jobs[1].expectedFrames, 38u);
  EXPECT_EQ(result->jobs[1].estimatedTemporaryBytes, result->jobs[0].estimatedTemporaryBytes);
  EXPECT_EQ(result->jobs[2].expectedFrames, 19u);
  for (const auto& record : result->jobs) EXPECT_EQ(record.state, BatchJobState::ready) << record.jobId;
}

TEST_F(Preflight, AMissingSourceFailsItsJobAndStillPlansItsOutputs) {
  auto gone = test::image_job("gone", images_, "gone", 2);
  std::filesystem::remove(images_ / "gone_1.png");
  auto fine = test::image_job("fine", images_, "fine", 1);
  const auto result = preflight_batch_body(batch_of({gone, fine}));
  ASSERT_TRUE(result.has_value());
  const auto& failed = result->jobs[0];
  EXPECT_EQ(failed.state, BatchJobState::failed);
  EXPECT_EQ(failed.issues, (std::vector<BatchPreflightIssue>{{"not_found", BatchIssueSeverity::error,
                                                              "The source file could not be accessed."}}));
  // One image could still be read, yet a failed check reports zero frames and bytes, not a partial
  // count.
  EXPECT_EQ(failed.expectedFrames, 0u);
  EXPECT_EQ(failed.estimatedTemporaryBytes, 0u);
  ASSERT_TRUE(failed.outputPlan.has_value());
  EXPECT_EQ(failed.outputPlan->baseName, "gone_0");
  EXPECT_EQ(result->jobs[1].state, BatchJobState::ready);
  EXPECT_EQ(result->blockingErrorCount, 1u);
}

TEST_F(Preflight, IssuesComeInTheirOrderAndAreCountedOneByOne) {
  auto nothing = test::image_job("nothing", images_, "walk", 1);
  // Both export formats are off, which is an error of its own and leaves the plan without a sheet
  // path or a frames directory.
  nothing.snapshot.exportSettings = {false, false, 12.0};
  nothing.snapshot.source.paths[0] = (images_ / "missing.png").string();
  // The colon cannot stay in a file name, so the {project} template raises a warning on top of the
  // two errors.
  nothing.projectName = "a:b";
  auto sanitized = test::image_job("sanitized", images_, "run", 1);
  sanitized.projectName = "c*d";
  const auto result = preflight_batch_body(batch_of({nothing, sanitized}, "{project}"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(codes(result->jobs[0]),
            (std::vector<std::string>{"not_found", "no_export_format", "name_sanitized"}));
  EXPECT_EQ(result->jobs[0].issues[1], (BatchPreflightIssue{"no_export_format", BatchIssueSeverity::error,
                                                            "Choose PNG frames, a sprite sheet, or both."}));
  const auto& plan = result->jobs[0].outputPlan;
  ASSERT_TRUE(plan.has_value());
  EXPECT_EQ(plan->sheetPath, std::nullopt);
  EXPECT_EQ(plan->framesDirectory, std::nullopt);
  EXPECT_EQ(result->jobs[1].state, BatchJobState::ready) << "a warning alone does not fail a job";
  EXPECT_EQ(codes(result->jobs[1]), std::vector<std::string>{"name_sanitized"});
  // Totals count issues, not jobs: both errors come from the first job, and each job adds one
  // warning.
  EXPECT_EQ(result->blockingErrorCount, 2u);
  EXPECT_EQ(result->warningCount, 2u);
}

TEST_F(Preflight, EachJobAloneMustFitTheFreeSpace) {
  const auto job = test::image_job("a", images_, "walk", 3);
  auto other = test::image_job("b", images_, "run", 3);
  const std::uint64_t estimate = estimate_temporary_bytes(8, 6, 16, 16, 3, 3);
  const BatchSnapshot batch = batch_of({job, other});
  // An estimate equal to the free space fits and one byte less does not. An unknown free space
  // blocks nothing, while a known zero does. Both jobs pass when only one estimate is free, since
  // the estimates are not added up.
  for (const auto& [free, fails] : std::vector<std::pair<std::optional<std::uint64_t>, bool>>{
           {estimate, false}, {estimate - 1, true}, {std::nullopt, false}, {0, true}}) {
    const auto result = examine_batch_jobs(batch, free);
    for (const auto& record : result.jobs) {
      EXPECT_EQ(codes(record),
                fails ? std::vector<std::string>{"insufficient_temporary_disk"} : std::vector<std::string>{});
    }
    std::filesystem::remove_all(out_);
  }
  const auto result = examine_batch_jobs(batch, 0);
  EXPECT_EQ(result.jobs[0].issues[0].message,
            "The conservative temporary-disk estimate exceeds available workspace disk space.");
  EXPECT_EQ(result.blockingErrorCount, 2u);
}

TEST_F(Preflight, TheChecksSideBySideFindWhatOneAfterAnotherFinds) {
  std::vector<model::BatchJobSnapshot> jobs;
  for (int i = 0; i < 12; ++i) {
    auto job = test::image_job("job" + std::to_string(i), images_ / std::to_string(i), "f", 1 + i % 3);
    // Hits jobs 1, 5 and 9. Each job has at least one image, so f_0.png was there to remove.
    if (i % 4 == 1) std::filesystem::remove(images_ / std::to_string(i) / "f_0.png");
    // Hits jobs 2 and 7, which have three and two images, so a frame 7 does not exist in them.
    if (i % 5 == 2) job.snapshot.selectedFrames = {{7, 0.0}};
    jobs.push_back(std::move(job));
  }
  // Equal to job 3 except for the identifier, so the comparison also covers a shared check.
  jobs.push_back(jobs[3]);
  jobs.back().id = "copy";
  const BatchSnapshot batch = batch_of(jobs, "{index}");
  const auto alone = examine_batch_jobs(batch, std::nullopt, {.workers = 1});
  std::filesystem::remove_all(out_);
  const auto side_by_side = examine_batch_jobs(batch, std::nullopt, {.workers = 4, .in_flight = 2});
  EXPECT_EQ(side_by_side, alone);
  // Three missing files plus two bad selections; no job has both, and the copied job 3 is sound.
  EXPECT_EQ(alone.blockingErrorCount, 5u);
}

// One after another, each snapshot is checked when its first job comes, so it sees the folders
// that the earlier jobs' output roots made, and not those of later jobs.
TEST_F(Preflight, ASnapshotIsCheckedAfterTheEarlierJobsPlannedTheirOutputs) {
  // Does not exist at first. It is the source of some jobs and the parent of another's output
  // root, so the answer depends on when it is looked at.
  const std::filesystem::path made = scratch_.path() / "made";
  auto before = test::image_job("before", images_, "walk", 1);
  before.snapshot.source.paths = {made.string()};
  auto maker = test::image_job("maker", images_, "walk", 1);
  maker.outputOverride.outputRoot = (made / "deep").string();
  auto folder = before;
  folder.id = "folder";
  // Makes this snapshot differ from that of `before`; an equal one would share the earlier
  // not_found result instead of being checked after `maker`.
  folder.snapshot.preview.loop = !before.snapshot.preview.loop;
  auto copy = folder;
  copy.id = "copy";
  auto past = test::image_job("past", images_, "walk", 1);
  // The system walks this path component by component, so it opens only once made/deep exists; the
  // two steps up then lead to the ordinary image.
  past.snapshot.source.paths = {(made / "deep" / ".." / ".." / "images" / "walk_0.png").string()};
  const BatchSnapshot batch = batch_of({before, maker, folder, copy, past}, "{index}");

  for (std::size_t workers : {1u, 4u}) {
    // Without this the second round would find the folder already there, and `before` would no
    // longer report not_found.
    std::filesystem::remove_all(made);
    const auto result = examine_batch_jobs(batch, std::nullopt, {.workers = workers});
    ASSERT_EQ(result.jobs.size(), 5u);
    EXPECT_EQ(result.jobs[0].issues,
              (std::vector<BatchPreflightIssue>{
                  {"not_found", BatchIssueSeverity::error, "The source file could not be accessed."}}));
    EXPECT_TRUE(result.jobs[1].issues.empty());
    for (std::size_t i : {2u, 3u}) {
      EXPECT_EQ(result.jobs[i].issues,
                (std::vector<BatchPreflightIssue>{
                    {"invalid_input", BatchIssueSeverity::error, "The selected source is not a file."}}))
          << workers << " " << i;
    }
    EXPECT_EQ(result.jobs[4].state, BatchJobState::ready) << workers;
    EXPECT_EQ(result.jobs[4].expectedFrames, 1u);
  }
}

TEST_F(Preflight, TheFreeSpaceIsThatOfTheWorkspaceVolume) {
  const auto free = measure_workspace_free_space();
  ASSERT_TRUE(free.has_value());
  EXPECT_GT(*free, 0u);
  EXPECT_TRUE(std::filesystem::is_directory(cache_home_ / "com.dorva.velloquin" / "workspaces"));

  // A regular file as cache home leaves no place for the workspace folder, so the free space is
  // unknown, not zero.
  testing::write_text(scratch_.path() / "blocked", "x");
  testing::ScopedEnv cache("XDG_CACHE_HOME", (scratch_.path() / "blocked").string());
  EXPECT_EQ(measure_workspace_free_space(), std::nullopt);
}

TEST_F(Preflight, AnInvalidBatchIsRefusedBeforeAnythingIsTouched) {
  auto job = test::image_job("a", images_, "walk", 1);
  auto batch = batch_of({job, job});
  const auto result = preflight_batch_body(batch);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error(), error::new_app_error(ErrorCode::batch_malformed,
                                                 "Batch job identifiers must be non-empty and unique."));
  EXPECT_FALSE(std::filesystem::exists(out_));
  // Measuring the free space creates folders under the cache home, so their absence shows that not
  // even that was done.
  EXPECT_FALSE(std::filesystem::exists(cache_home_));
  batch.jobs.clear();
  EXPECT_EQ(preflight_batch_body(batch).error().code, ErrorCode::batch_limit_exceeded);
}

}  // namespace
}  // namespace velloquin::batch
