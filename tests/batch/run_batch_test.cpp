/*
 * Runs whole batches through run_batch_body: the preflight decides whether anything runs, then the
 * jobs are exported in order, sending events to the recorder and writing files under out_. The
 * fixture holds the batch, the recorder, the cancel flag and the list of completed outputs, and a
 * test alters them before it calls run(). They outlive a single run, so a second run in one test
 * meets the files, events and flag the first one left unless the test replaces them.
 */
#include "batch/run_batch.hpp"

#include <filesystem>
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
using model::BatchJobState;
using workspace::expect_error;

class RunBatchTest : public velloquin::testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Resolved first because plans carry canonical destinations, and out_ is later compared with
    // the recorded folder as a whole path.
    media_ = fs::canonical(scratch_.path()) / "media";
    out_ = fs::canonical(scratch_.path()) / "out";
    snapshot_.defaults = test::defaults_into(out_, "{project}-{index}");
    // The identifiers ascend in batch order, which lets a test check the order of events with
    // is_sorted.
    for (const char* id : {"a", "b", "c"}) snapshot_.jobs.push_back(sound_job(id));
  }

  // A job over its own three transparent images that exports without bounds.
  model::BatchJobSnapshot sound_job(const std::string& id) {
    model::BatchJobSnapshot job = test::image_job(id, media_ / id, id, 3);
    job.snapshot.bounds.settings.enabled = false;
    return job;
  }

  Result<model::BatchRunResult> run(bool confirm = false) {
    return run_batch_body(BatchRunInput{recorder_.app(), "run-1", snapshot_, confirm, cancel_, outputs_});
  }

  // "<jobId> <state>" per job result, with the error's code when it has one.
  static std::vector<std::string> outcomes(const model::BatchRunResult& result) {
    std::vector<std::string> out;
    for (const auto& job : result.jobs) {
      std::string line = job.jobId + " " + std::string(model::enum_text(job.state));
      // A job broken off while running reads "a cancelled cancelled", state then error code; one
      // that was not started has no error and reads "b cancelled".
      if (job.error) line += " " + std::string(error::error_code_text(job.error->code));
      // Each result read here must also have an output exactly when it completed.
      EXPECT_EQ(job.output.has_value(), job.state == BatchJobState::completed) << line;
      out.push_back(line);
    }
    return out;
  }

  // The job of each event, in the order sent.
  std::vector<std::string> event_jobs() const {
    std::vector<std::string> out;
    for (const auto& sent : recorder_.events()) {
      auto value = json::parse_value(sent.payload);
      if (value) out.push_back(value->as_object().at("jobId").as_string());
    }
    return out;
  }

  fs::path media_;
  fs::path out_;
  model::BatchSnapshot snapshot_;
  EventRecorder recorder_;
  state::CancelFlag cancel_;
  std::shared_ptr<state::CompletedBatchOutputs> outputs_ = std::make_shared<state::CompletedBatchOutputs>();
};

TEST_F(RunBatchTest, RunsEveryJobInOrderAndCountsThem) {
  auto result = run();
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->runId, "run-1");
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"a completed", "b completed", "c completed"}));
  EXPECT_EQ(result->completed, 3u);
  EXPECT_EQ(result->failed + result->cancelled + result->skipped, 0u);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(fs::is_regular_file(out_ / ("project-" + std::to_string(i) + ".json"))) << i;
  }
  const auto jobs = event_jobs();
  // An empty list counts as sorted, so it has to be ruled out first. Sorted then means that one
  // job's events end before the next job's begin.
  ASSERT_FALSE(jobs.empty());
  EXPECT_TRUE(std::is_sorted(jobs.begin(), jobs.end()));
  // Three jobs into one folder leave a single entry.
  EXPECT_EQ(outputs_->snapshot().value(), std::vector<fs::path>{out_});
}

TEST_F(RunBatchTest, OneBlockingErrorAnywhereRunsNothing) {
  snapshot_.jobs[2].snapshot.source.paths[0] = (media_ / "gone.png").string();
  // Confirming covers warnings only, so the missing file of the third job still holds back the two
  // sound ones.
  auto result = run(true);
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::batch_preflight_failed,
               "Batch execution is blocked by preflight errors.", std::nullopt);
  EXPECT_TRUE(recorder_.events().empty());
  // is_empty throws on a missing path, so this also needs the preflight to have created the
  // folder.
  EXPECT_TRUE(fs::is_empty(out_));
}

TEST_F(RunBatchTest, WarningsRunOnlyOnceConfirmed) {
  // The colon raises a sanitizing warning in each job and becomes an underscore, hence take_1.json
  // below.
  snapshot_.defaults.namingTemplate = "take:{index}";
  auto refused = run(false);
  ASSERT_FALSE(refused);
  expect_error(refused.error(), ErrorCode::batch_warnings_unconfirmed,
               "Confirm the preflight warnings before running the batch.", std::nullopt);
  EXPECT_TRUE(recorder_.events().empty());
  EXPECT_TRUE(fs::is_empty(out_));

  auto confirmed = run(true);
  ASSERT_TRUE(confirmed) << confirmed.error().message;
  EXPECT_EQ(confirmed->completed, 3u);
  EXPECT_TRUE(fs::is_regular_file(out_ / "take_1.json"));
}

TEST_F(RunBatchTest, AFailureStopsTheRestOnlyUnderStop) {
  // Transparent frames with bounds on: nothing to bound, which only the export finds out.
  snapshot_.jobs[0].snapshot.bounds.settings.enabled = true;
  snapshot_.defaults.failurePolicy = model::FailurePolicy::stop;
  auto stopped = run();
  ASSERT_TRUE(stopped) << stopped.error().message;
  EXPECT_EQ(outcomes(*stopped),
            (std::vector<std::string>{"a failed all_frames_empty", "b skipped", "c skipped"}));
  EXPECT_EQ(stopped->failed, 1u);
  EXPECT_EQ(stopped->skipped, 2u);
  EXPECT_EQ(stopped->completed + stopped->cancelled, 0u);
  for (const std::string& job : event_jobs()) EXPECT_EQ(job, "a");

  fs::remove_all(out_);
  snapshot_.defaults.failurePolicy = model::FailurePolicy::continue_;
  auto continued = run();
  ASSERT_TRUE(continued) << continued.error().message;
  EXPECT_EQ(outcomes(*continued),
            (std::vector<std::string>{"a failed all_frames_empty", "b completed", "c completed"}));
}

TEST_F(RunBatchTest, APlanMarkedSkipIsSkippedWithoutEventsAndStopsNothing) {
  snapshot_.defaults.collisionPolicy = model::CollisionPolicy::skip_existing;
  snapshot_.defaults.failurePolicy = model::FailurePolicy::stop;
  fs::create_directories(out_);
  // Written before the run, because the plan is marked from what is on disk. Only job a has this
  // name.
  velloquin::testing::write_text(out_ / "project-1.json", "earlier");
  auto result = run();
  ASSERT_TRUE(result) << result.error().message;
  // Being skipped is not a failure, so the stop policy lets b and c run.
  EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"a skipped", "b completed", "c completed"}));
  for (const std::string& job : event_jobs()) EXPECT_NE(job, "a");
  EXPECT_EQ(velloquin::testing::read_text(out_ / "project-1.json"), "earlier");
}

TEST_F(RunBatchTest, CancellationWinsOverSkippingAndStillAnswersTheResult) {
  {
    SCOPED_TRACE("before the first job");
    snapshot_.defaults.collisionPolicy = model::CollisionPolicy::skip_existing;
    fs::create_directories(out_);
    // Job b would be skipped for this file, but the flag set before the run takes precedence.
    velloquin::testing::write_text(out_ / "project-2.json", "earlier");
    cancel_.cancel();
    auto result = run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(outcomes(*result), (std::vector<std::string>{"a cancelled", "b cancelled", "c cancelled"}));
    EXPECT_EQ(result->cancelled, 3u);
    EXPECT_TRUE(recorder_.events().empty());
  }
  {
    SCOPED_TRACE("a job that ends cancelled cancels the rest");
    // The old flag stays cancelled, so the second run needs a new one. Its copy in the listener
    // shares the state with cancel_, which is how cancelling it reaches the run.
    cancel_ = state::CancelFlag();
    state::CancelFlag flag = cancel_;
    recorder_.app().listen([flag](std::string_view, std::string_view payload) -> framework::EmitResult {
      // Waits for the export stage of job a, so the cancellation arrives while that job is
      // running.
      if (payload.find("\"jobId\":\"a\"") != std::string_view::npos &&
          payload.find("\"stage\":\"export\"") != std::string_view::npos) {
        flag.cancel();
      }
      return {};
    });
    auto result = run();
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(outcomes(*result),
              (std::vector<std::string>{"a cancelled cancelled", "b cancelled", "c cancelled"}));
    EXPECT_EQ(result->jobs[0].error->message, "Export was cancelled.");
    for (const std::string& job : event_jobs()) EXPECT_EQ(job, "a");
  }
}

}  // namespace
}  // namespace velloquin::batch
