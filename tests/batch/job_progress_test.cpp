/*
 * Checks the progress reported while a batch job's frames are exported, by running the real export
 * and recording what it emits. A local helper links the two sides: the export calls a callback for
 * each composed frame, and the callback passes the counts and message to
 * emit_batch_export_progress together with the identifiers of the run. The tests compare whole
 * payloads, cancel in the middle of an export, and set the batch events against those of a single
 * export.
 */
#include "batch/job_progress.hpp"

#include <gtest/gtest.h>

#include "support/event_recorder.hpp"
#include "export/export_frames_body.hpp"
#include "export/export_pipeline.hpp"
#include "support/export_test_support.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;
using export_::export_frames_body;
using export_::ExportEnvironment;
using export_::testing::EventRecorder;
using export_::testing::ExportTest;
using workspace::expect_error;

class BatchJobExportTest : public ExportTest {
 protected:
  // The job's own fresh, empty folder, as the batch runner makes it.
  model::ExportRequest job_request(std::uint32_t frames) {
    model::ExportRequest r = request(add_frames(frames));
    fs::create_directory(workspace_ / "batch-staging");
    r.destinationPath = (workspace_ / "batch-staging").string();
    // The batch events take their job identifier from the progress context, so this value must not
    // turn up in a payload.
    r.jobId = "ignored-request-id";
    return r;
  }

  BatchProgressContext context() const { return BatchProgressContext{recorder_.app(), "run-7", "job-b", 2, 5}; }

  // The export of one job as execute_batch_job runs it: the run's cancel flag, each composed frame
  // reported with emit_batch_export_progress.
  static Result<model::ExportResult> export_batch_job(const model::ExportRequest& request,
                                                      const state::CancelFlag& cancel, BatchProgressContext context,
                                                      const ExportEnvironment& environment = {}) {
    // The callback refers to the context by reference, which holds because run_export is called
    // and returns while the parameter is still alive.
    const export_::ExportProgress progress = [&](std::uint64_t completed, std::uint64_t total,
                                                 const std::string& message) {
      emit_batch_export_progress(context, completed, total, message);
    };
    return export_::run_export(request, cancel, progress, environment);
  }

  EventRecorder recorder_;
};

TEST_F(BatchJobExportTest, EachComposedFrameSendsABatchProgressEvent) {
  const model::ExportRequest r = job_request(3);
  auto result = export_batch_job(r, state::CancelFlag(), context());
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(result->metadataPath, (fs::canonical(workspace_ / "batch-staging") / "walk.json").string());

  const auto events = recorder_.events();
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].name, "velloquin://batch-progress");
  // The percentage fixes the order of the arithmetic: 1/3 times 100 gives 33.33333333333333 in
  // double precision, while 100/3 would print as 33.333333333333336. The field order is fixed as
  // well, since the text is compared as a whole.
  EXPECT_EQ(events[0].payload,
            R"({"runId":"run-7","jobId":"job-b","jobIndex":2,"totalJobs":5,"state":"running","stage":"export",)"
            R"("completed":1,"total":3,"percent":33.33333333333333,"message":"Composed frame 1 of 3."})");
  EXPECT_EQ(events[2].payload,
            R"({"runId":"run-7","jobId":"job-b","jobIndex":2,"totalJobs":5,"state":"running","stage":"export",)"
            R"("completed":3,"total":3,"percent":100.0,"message":"Composed frame 3 of 3."})");
}

TEST_F(BatchJobExportTest, CancelledAtTheNextFrameWithNoStagingFolderLeft) {
  // Thirty frames for three workers leave plenty of work undone when the first event sets the
  // flag.
  const model::ExportRequest r = job_request(30);
  state::CancelFlag run_flag;
  // The runner's flag is set from another thread while frames are being composed.
  framework::ListenerId id = recorder_.app().listen([&](std::string_view, std::string_view) -> framework::EmitResult {
    run_flag.cancel();
    return {};
  });
  auto result = export_batch_job(r, run_flag, context(), {.parallel = {.workers = 3}});
  // The listener refers to the local flag, while the recorder belongs to the fixture and outlives
  // it, so the listener is removed before the flag goes out of scope.
  recorder_.app().unlisten(id);
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::cancelled, "Export was cancelled.", std::nullopt);
  // Frames already being composed when the flag is set must not report any more, so the event that
  // triggered the cancellation stays the only one.
  EXPECT_EQ(recorder_.events().size(), 1u);
  // The job's own folder remains, but the export must clear out whatever it had staged inside it.
  EXPECT_TRUE(fs::is_empty(workspace_ / "batch-staging"));
}

TEST_F(BatchJobExportTest, MixedSizesWithBoundsFailLikeASingleExport) {
  model::ExportRequest r = job_request(2);
  // With bounds enabled, the frames must share one size, as a common crop needs the same
  // coordinates in each; this added frame of 16 by 32 breaks that.
  r.frames.push_back(add_frame("other.png", export_::testing::sprite_frame(16, 32, 0), 9));
  r.bounds.enabled = true;
  auto result = export_batch_job(r, state::CancelFlag(), context());
  ASSERT_FALSE(result);
  expect_error(result.error(), ErrorCode::invalid_bounds, "Selected frames must share one source coordinate space.",
               std::nullopt);
}

// The single export uses another event name and a payload with a phase in place of state and
// stage, and without run or job index. Here the identifier does come from the request.
TEST_F(BatchJobExportTest, TheSingleExportSendsProgressUnderTheRequestsJobId) {
  model::ExportRequest r = request(add_frames(2));
  auto result = export_frames_body(r, recorder_.app(), state::CancelFlag());
  ASSERT_TRUE(result) << result.error().message;
  const auto events = recorder_.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "velloquin://progress");
  EXPECT_EQ(events[0].payload,
            R"({"jobId":"job-1","phase":"export","completed":1,"total":2,"percent":50.0,)"
            R"("message":"Composed frame 1 of 2."})");
}

}  // namespace
}  // namespace velloquin::batch
