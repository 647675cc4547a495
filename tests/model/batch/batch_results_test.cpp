/*
 * Pins the exact JSON text written for batch preflight, run, progress, load and save records. Each
 * test fills a record by hand, runs it through its writer and compares strings, so key order,
 * spelling and number form are all part of what is checked. The expected strings show absent
 * optionals written as null rather than left out, so a reader finds the same keys whichever values
 * are set. A member added to a record or moved within it has to be matched in the literals here.
 */
#include "model/batch/batch_results.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {
namespace {

// Members are set by position: the empty second one is the frames directory, which the run test
// expects as null. The layout reads rows 2, columns 4, width 512, height 256, and 2 x 4 cells
// agree with the frame count of 8.
ExportResult installed() {
  return ExportResult{"/out/walk.png", std::nullopt, "/out/walk.json", SheetLayout{2, 4, 512, 256, false}, 8};
}

TEST(BatchResults, PreflightRecordsWriteEveryMember) {
  // With nothing to report, the issue list is still written as [] and the output plan as null.
  BatchJobPreflight ready{"walk", BatchJobState::ready, {}, std::nullopt, 0, 0};
  EXPECT_EQ(to_compact_json(ready),
            R"({"jobId":"walk","state":"ready","issues":[],"outputPlan":null,"expectedFrames":0,)"
            R"("estimatedTemporaryBytes":0})");

  // The byte estimate is 2^64 - 1, the largest 64-bit unsigned value. It must come out digit for
  // digit; a detour through double would round it up to 18446744073709551616. The empty optional
  // in the plan is the sheet path.
  BatchJobPreflight failed{
      "run",
      BatchJobState::failed,
      {{"output_exists", BatchIssueSeverity::warning, "An output exists."},
       {"unsupported_media", BatchIssueSeverity::error, "A source image could not be decoded."}},
      BatchOutputPlan{"run", "run-1", "/out", "/out/run-1.json", std::nullopt, "/out/run-1_frames", false,
                      true},
      120,
      18'446'744'073'709'551'615u};
  json::Writer w;
  serialize_batch_job_preflight(w, failed);
  EXPECT_EQ(
      w.text(),
      R"({"jobId":"run","state":"failed","issues":[{"code":"output_exists","severity":"warning",)"
      R"("message":"An output exists."},{"code":"unsupported_media","severity":"error",)"
      R"("message":"A source image could not be decoded."}],"outputPlan":{"jobId":"run","baseName":"run-1",)"
      R"("destinationPath":"/out","metadataPath":"/out/run-1.json","sheetPath":null,)"
      R"("framesDirectory":"/out/run-1_frames","skip":false,"replace":true},"expectedFrames":120,)"
      R"("estimatedTemporaryBytes":18446744073709551615})");
}

TEST(BatchResults, AJobsErrorKeepsNoDetail) {
  // The error starts with the detail "disk full", so the null expected below shows that the
  // conversion drops it, not that it was never set.
  const AppError error =
      error::app_error_with_detail(ErrorCode::export_failed, "The export could not be written.", "disk full");
  BatchJobRunResult failed{"walk", BatchJobState::failed, std::nullopt, BatchJobError::of(error)};
  json::Writer w;
  serialize_batch_job_result(w, failed);
  EXPECT_EQ(w.text(), R"({"jobId":"walk","state":"failed","output":null,"error":{"code":"export_failed",)"
                      R"("message":"The export could not be written.","detail":null}})");

  // The four counts after the jobs are completed, failed, cancelled and skipped, in that order.
  // The elapsed time is 2^128 - 1, beyond any 64-bit type, so the writer needs its own path for
  // 128-bit integers.
  BatchRunResult run{"run-7",
                     {BatchJobRunResult{"a", BatchJobState::completed, installed(), std::nullopt}, failed,
                      BatchJobRunResult{"c", BatchJobState::skipped, std::nullopt, std::nullopt}},
                     1,
                     1,
                     0,
                     1,
                     kUInt128Max};
  EXPECT_EQ(
      batch_run_result_to_json(run),
      R"({"runId":"run-7","jobs":[{"jobId":"a","state":"completed","output":{"sheetPath":"/out/walk.png",)"
      R"("framesDirectory":null,"metadataPath":"/out/walk.json","layout":{"rows":2,"columns":4,"width":512,)"
      R"("height":256,"exceedsCommonTextureLimit":false},"frameCount":8},"error":null},)"
      R"({"jobId":"walk","state":"failed","output":null,"error":{"code":"export_failed",)"
      R"("message":"The export could not be written.","detail":null}},)"
      R"({"jobId":"c","state":"skipped","output":null,"error":null}],"completed":1,"failed":1,"cancelled":0,)"
      R"("skipped":1,"elapsedMs":340282366920938463463374607431768211455})");
}

TEST(BatchResults, ProgressEventsKeepTheirKeyOrder) {
  // The percentage is a floating-point zero and is expected as 0.0, while the integer counters
  // beside it are expected as a plain 0.
  BatchProgressEvent event{"run-7",  "walk", 0, 3,   BatchJobState::running,
                           "export", 0,      0, 0.0, "Exporting frames."};
  EXPECT_EQ(
      batch_progress_event_to_json(event),
      R"({"runId":"run-7","jobId":"walk","jobIndex":0,"totalJobs":3,"state":"running","stage":"export",)"
      R"("completed":0,"total":0,"percent":0.0,"message":"Exporting frames."})");
  // JSON has no form for NaN, so the writer has to put null there to keep the event parseable.
  event.percent = std::numeric_limits<double>::quiet_NaN();
  event.state = BatchJobState::completed;
  EXPECT_NE(batch_progress_event_to_json(event).find(R"("state":"completed","stage":"export","completed":0,)"
                                                     R"("total":0,"percent":null,)"),
            std::string::npos);
}

TEST(BatchResults, PreflightAndLoadResults) {
  // The job list is empty while the counts are 2 and 1, so the writer must copy the counts from
  // the record and not recount them from the jobs.
  BatchPreflightResult preflight{{}, 2, 1, 15};
  EXPECT_EQ(batch_preflight_result_to_json(preflight),
            R"({"jobs":[],"blockingErrorCount":2,"warningCount":1,"elapsedMs":15})");

  BatchLoadResult load;
  load.batchPath = "/b/night.velloquin-batch";
  load.stamp = ProjectStamp{0, 0, "cbf29ce484222325"};
  load.createdAt = "2026-01-02T03:04:05Z";
  load.modifiedAt = "2026-01-02T03:04:05Z";
  load.snapshot.defaults =
      BatchDefaults{"/out", "{index}", "2026-01-02", CollisionPolicy::fail, FailurePolicy::stop};
  // This holds the members that load and save results share. It ends in a comma so that a load
  // result can go on with its missing files.
  const std::string head =
      R"({"batchPath":"/b/night.velloquin-batch","stamp":{"size":0,"modifiedMillis":0,"contentHash":"cbf29ce484222325"},)"
      R"("createdAt":"2026-01-02T03:04:05Z","modifiedAt":"2026-01-02T03:04:05Z","snapshot":{"defaults":)"
      R"({"outputRoot":"/out","namingTemplate":"{index}","frozenDate":"2026-01-02","collisionPolicy":"fail",)"
      R"("failurePolicy":"stop"},"jobs":[]},)";
  EXPECT_EQ(batch_load_result_to_json(load), head + R"("missingByJob":{}})");
  // In batch order, whatever the ids' own order.
  load.missingByJob.jobs = {{"zeta", {"/m/a.png", "/m/b.png"}}, {"alpha", {"/m/c.mp4"}}};
  // "zeta" is expected before "alpha"; keeping the jobs in a sorted map would swap them and fail
  // here.
  EXPECT_EQ(batch_load_result_to_json(load),
            head + R"("missingByJob":{"zeta":["/m/a.png","/m/b.png"],"alpha":["/m/c.mp4"]}})");

  BatchSaveResult save{"/b/night.velloquin-batch", load.stamp, load.createdAt, load.modifiedAt,
                       load.snapshot};
  // A save result has the same leading members and nothing after the snapshot, so the trailing
  // comma is cut off and the object closed.
  EXPECT_EQ(batch_save_result_to_json(save), head.substr(0, head.size() - 1) + "}");
}

}  // namespace
}  // namespace velloquin::model
