/*
 * Runs execute_batch_job from end to end on small image sequences in a scratch directory and
 * checks what it leaves behind. Each run is judged by its result, the progress events sent, the
 * files at the planned destination, the managed workspaces still on disk and the folders recorded
 * as completed outputs. The fixture supplies the job, the output plan and a run context that
 * shares the cancel flag and the output record with the test. Failures are provoked through the
 * selection, the cancel flag or replaced functions in the job environment.
 */
#include "batch/execute_batch_job.hpp"

#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/event_recorder.hpp"
#include "json/parse.hpp"
#include "support/batch_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;
using export_::testing::EventRecorder;
using velloquin::testing::read_text;
using velloquin::testing::write_text;
using workspace::expect_error;

class ExecuteBatchJobTest : public velloquin::testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // The scratch path is resolved before the plan is built from it, because results and recorded
    // folders are later compared with these paths exactly; a symbolic link in the temporary path
    // would make them differ.
    media_ = fs::canonical(scratch_.path()) / "media";
    out_ = fs::canonical(scratch_.path()) / "out";
    fs::create_directories(out_);
    job_ = test::image_job("job-a", media_, "walk", 3);
    // Transparent test frames have no content to bound.
    job_.snapshot.bounds.settings.enabled = false;
  }

  // The total of 4 jobs here and the index 2 that the tests pass to execute_batch_job are the
  // values events() expects in each payload.
  BatchRunContext run() const { return BatchRunContext{recorder_.app(), "run-1", 4, cancel_, outputs_}; }

  // Only the paths are worked out here; none of the planned files or the frames folder is created,
  // so whatever appears in the destination was put there by the job.
  model::BatchOutputPlan plan() const {
    model::BatchOutputPlan p;
    p.jobId = job_.id;
    p.baseName = "hero";
    p.destinationPath = out_.string();
    p.metadataPath = (out_ / "hero.json").string();
    p.sheetPath = (out_ / "hero.png").string();
    p.framesDirectory = (out_ / "hero_frames").string();
    return p;
  }

  fs::path workspace_root() const { return cache_home_ / "com.dorva.velloquin" / "workspaces"; }

  std::size_t workspaces_left() const {
    // The root may not exist before a workspace has been made, and iterating over a missing
    // directory would throw, so that case counts as zero.
    if (!fs::exists(workspace_root())) return 0;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(workspace_root()), fs::directory_iterator()));
  }

  // "<state> <stage> <completed>/<total> <message>" for each batch event, checking the identifiers.
  std::vector<std::string> events() const {
    std::vector<std::string> out;
    for (const auto& sent : recorder_.events()) {
      EXPECT_EQ(sent.name, "velloquin://batch-progress");
      auto value = json::parse_value(sent.payload);
      // A payload that does not parse is reported as a failure and skipped, so the remaining
      // events are still checked.
      if (!value) {
        ADD_FAILURE() << sent.payload;
        continue;
      }
      const auto& o = value->as_object();
      EXPECT_EQ(o.at("runId").as_string(), "run-1");
      EXPECT_EQ(o.at("jobId").as_string(), "job-a");
      EXPECT_EQ(o.at("jobIndex").as_number().u, 2u);
      EXPECT_EQ(o.at("totalJobs").as_number().u, 4u);
      out.push_back(o.at("state").as_string() + " " + o.at("stage").as_string() + " " +
                    std::to_string(o.at("completed").as_number().u) + "/" +
                    std::to_string(o.at("total").as_number().u) + " " + o.at("message").as_string());
    }
    return out;
  }

  std::vector<fs::path> recorded() const { return outputs_->snapshot().value(); }

  fs::path media_;
  fs::path out_;
  model::BatchJobSnapshot job_;
  EventRecorder recorder_;
  state::CancelFlag cancel_;
  // Held through a shared pointer, so what a job records through its context can be read back here
  // after the run.
  std::shared_ptr<state::CompletedBatchOutputs> outputs_ = std::make_shared<state::CompletedBatchOutputs>();
};

TEST_F(ExecuteBatchJobTest, AnImageSequenceJobInstallsAtThePlanAndLeavesNoWorkspace) {
  auto result = execute_batch_job(run(), 2, job_, plan());
  ASSERT_TRUE(result) << result.error().message << " " << result.error().detail.value_or("");
  EXPECT_EQ(result->metadataPath, (out_ / "hero.json").string());
  EXPECT_EQ(result->sheetPath, (out_ / "hero.png").string());
  EXPECT_EQ(result->framesDirectory, (out_ / "hero_frames").string());
  EXPECT_EQ(result->frameCount, 3u);
  EXPECT_TRUE(fs::is_regular_file(out_ / "hero.png"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_ / "hero_frames"), fs::directory_iterator()), 3);
  EXPECT_NE(read_text(out_ / "hero.json").find("\"frames\""), std::string::npos);
  // The whole list is compared, so an extra, missing or reordered event fails the test. The
  // counters change their unit on the way: 0/1 and 1/1 count the job, while 1/3 to 3/3 count
  // composed frames.
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "running inspect 0/1 Inspecting source.",
                          "running export 1/3 Composed frame 1 of 3.",
                          "running export 2/3 Composed frame 2 of 3.",
                          "running export 3/3 Composed frame 3 of 3.",
                          "completed complete 1/1 Job completed.",
                      }));
  EXPECT_EQ(workspaces_left(), 0u);
  // The recorded folder is the destination itself, not the frames folder inside it.
  EXPECT_EQ(recorded(), std::vector<fs::path>{out_});
}

TEST_F(ExecuteBatchJobTest, ASelectionTheSourceNoLongerProducesFailsBeforeTheDestinationIsTouched) {
  // The job has three images, so nothing it produces can carry index 7. The mismatch is found
  // after the inspect event and before any frame is composed, which is why no export event
  // appears.
  job_.snapshot.selectedFrames.push_back({7, 0.5});
  auto result = execute_batch_job(run(), 2, job_, plan());
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::metadata_mismatch,
               "A selected frame was not produced by the current source.", std::nullopt);
  EXPECT_EQ(events(), (std::vector<std::string>{
                          "running inspect 0/1 Inspecting source.",
                          "failed failed 0/1 A selected frame was not produced by the current source.",
                      }));
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_TRUE(recorded().empty());
}

TEST_F(ExecuteBatchJobTest, ACancelledRunStopsTheJobWithoutAFinalEvent) {
  {
    SCOPED_TRACE("before the import");
    // The flag is set before the job starts, yet the inspect event is still expected: it is sent
    // first and the cancellation is noticed afterwards.
    cancel_.cancel();
    auto result = execute_batch_job(run(), 2, job_, plan());
    ASSERT_FALSE(result);
    expect_error(result.error(), ErrorCode::cancelled, "Batch execution was cancelled.", std::nullopt);
    EXPECT_EQ(events(), std::vector<std::string>{"running inspect 0/1 Inspecting source."});
  }
  {
    SCOPED_TRACE("while composing");
    // The old flag is already cancelled and would stop the second run at once, so a new one takes
    // its place. The copy for the listener must be taken after this, since copies of a flag share
    // their state and run() hands on the new one.
    cancel_ = state::CancelFlag();
    // A second recorder keeps these events apart from the inspect event that the first run left in
    // recorder_.
    EventRecorder recorder;
    state::CancelFlag flag = cancel_;
    recorder.app().listen([flag](std::string_view, std::string_view payload) -> framework::EmitResult {
      if (payload.find("\"stage\":\"export\"") != std::string_view::npos) flag.cancel();
      return {};
    });
    BatchRunContext context = run();
    context.app = recorder.app();
    BatchJobEnvironment environment;
    // A single worker limits how far the three frames can get before the first export event sets
    // the flag.
    environment.export_environment.parallel.workers = 1;
    auto result = execute_batch_job(context, 2, job_, plan(), environment);
    ASSERT_FALSE(result);
    // The message now comes from the export and no longer from the batch step, so the wording
    // tells at which stage the cancellation was noticed.
    expect_error(result.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
    const auto sent = recorder.events();
    ASSERT_FALSE(sent.empty());
    // Cancelling is not reported as a failure: the last event must not carry the failed state,
    // even though the call returns an error.
    EXPECT_EQ(sent.back().payload.find("\"state\":\"failed\""), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(out_));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_TRUE(recorded().empty());
}

TEST_F(ExecuteBatchJobTest, AWorkspaceThatCannotBeRemovedFailsTheJobAsTheRemovalSays) {
  const auto stuck = [](const fs::path&) -> Status {
    return fail(
        error::app_error_with_detail(ErrorCode::access_denied, "Workspace removal was refused.", "EPERM"));
  };
  BatchJobEnvironment environment;
  environment.remove_workspace = stuck;
  {
    SCOPED_TRACE("after an installed output");
    auto result = execute_batch_job(run(), 2, job_, plan(), environment);
    ASSERT_FALSE(result);
    expect_error(result.error(), ErrorCode::transaction_cleanup_failed,
                 "The batch output completed but its managed workspace could not be removed.",
                 "Workspace removal was refused.");
    // The installed outputs stay, but the folder is not offered for opening.
    EXPECT_TRUE(fs::is_regular_file(out_ / "hero.json"));
    EXPECT_TRUE(recorded().empty());
    // A failed removal turns a finished export into a failed job, so the closing event says failed
    // and not completed.
    EXPECT_EQ(events().back(),
              "failed failed 0/1 The batch output completed but its managed workspace could not be removed.");
  }
  {
    SCOPED_TRACE("after a failure");
    // The first run has already filled the destination, which does not matter here because a
    // selection mismatch ends the job before the destination is used.
    job_.snapshot.selectedFrames.push_back({7, 0.5});
    auto result = execute_batch_job(run(), 2, job_, plan(), environment);
    ASSERT_FALSE(result);
    // With two failures at once, the removal decides the code, while the detail keeps the code and
    // message of the original error followed by the message of the removal.
    expect_error(
        result.error(), ErrorCode::transaction_cleanup_failed,
        "The batch job failed and its managed workspace could not be removed.",
        "original_code=MetadataMismatch; original=A selected frame was not produced by the current source.; "
        "cleanup=Workspace removal was refused.");
  }
  // One workspace is left from each of the two runs.
  EXPECT_EQ(workspaces_left(), 2u);
}

TEST_F(ExecuteBatchJobTest, AnExceptionOnTheWayOutStillRemovesTheWorkspace) {
  BatchJobEnvironment environment;
  // The free-space query belongs to the export, so the exception starts when the workspace already
  // exists. It must reach the caller as it is, not as an error result, and the workspace must go
  // while the stack unwinds.
  environment.export_environment.free_space = [](const fs::path&) -> platform::IoResult<std::uint64_t> {
    throw std::bad_alloc();
  };
  EXPECT_THROW((void)execute_batch_job(run(), 2, job_, plan(), environment), std::bad_alloc);
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_TRUE(fs::is_empty(out_));
}

}  // namespace
}  // namespace velloquin::batch
