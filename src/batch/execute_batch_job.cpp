/*
 * Runs one batch job from its source files to installed outputs: import into a workspace, frame
 * extraction for a video, matching of the saved selection, export into a staging folder and
 * install according to the plan. execute_batch_job sends the start and end events around run_job,
 * which controls the workspace's lifetime, while run_in_workspace does the steps inside it. The
 * cancel token is passed to the import, extraction and export and is also looked at between steps.
 * The workspace is removed before the outcome is settled, so a failed removal turns even a
 * finished job into an error.
 */
#include "batch/execute_batch_job.hpp"

#include <optional>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "batch/job_progress.hpp"
#include "batch/output_install.hpp"
#include "error/error_code.hpp"
#include "error/filesystem_error.hpp"
#include "export/export_pipeline.hpp"
#include "media/frame_extraction.hpp"
#include "media/import_sources.hpp"
#include "model/project/match_selected_frames.hpp"
#include "platform/directories.hpp"
#include "text/lossy_utf8.hpp"
#include "workspace/names.hpp"
#include "workspace/remove_workspace.hpp"
#include "workspace/workspace_guard.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;

AppError batch_cancelled() {
  return error::new_app_error(ErrorCode::cancelled, kBatchCancelledMessage);
}

// The time range and sampling come from the saved project, while the path and source frame rate
// come from the fresh import, so the video as it is now decides them.
model::ExtractionRequest extraction_request(const BatchRunContext& run, const model::ImportedVideo& video,
                                            const fs::path& workspace,
                                            const model::ExtractionProjectSettings& saved) {
  return model::ExtractionRequest{
      .jobId = run.runId,
      .sourcePath = video.sourcePath,
      .workspacePath = text::lossy_path_text(workspace),
      .startSeconds = saved.startSeconds,
      .endSeconds = saved.endSeconds,
      .everyNth = saved.everyNth,
      .targetFps = saved.targetFps,
      .sourceFps = video.info.frameRate,
  };
}

model::ExportRequest export_request(const BatchRunContext& run, const model::ProjectSnapshot& snapshot,
                                    const model::BatchOutputPlan& plan, std::string source_name,
                                    std::vector<model::FrameInfo> frames, const fs::path& staging) {
  // destinationPath is the staging folder; the plan supplies just the base name here, and its own
  // destination comes into play at the install. With a newly created staging folder there is
  // nothing to replace, so `overwrite` can stay false.
  return model::ExportRequest{
      .jobId = run.runId,
      .destinationPath = text::lossy_path_text(staging),
      .baseName = plan.baseName,
      .sourceName = std::move(source_name),
      .frames = std::move(frames),
      .canvas = snapshot.canvas,
      .sheet = snapshot.sheet,
      .processing = snapshot.processing,
      .bounds = snapshot.bounds.settings,
      .exportSequence = snapshot.exportSettings.sequence,
      .exportSheet = snapshot.exportSettings.sheet,
      .previewFps = snapshot.preview.fps,
      .exportFps = snapshot.exportSettings.metadataFps,
      .overwrite = false,
  };
}

// The frames the source produced: an image sequence's imported frames, or a video's extraction.
Result<std::vector<model::FrameInfo>> produced_frames(const BatchRunContext& run,
                                                      const BatchProgressContext& progress,
                                                      const model::ImportResult& imported,
                                                      const model::ProjectSnapshot& snapshot) {
  // The frames are copied because `imported` is const and still needed for its source name; a
  // video's frames are moved out of the extraction result below.
  if (const auto* sequence = std::get_if<model::ImportedImageSequence>(&imported.source))
    return sequence->frames;
  // Whatever is not a sequence is taken to be a video. std::get throws on any other form, and the
  // guard in run_job then removes the workspace.
  const auto& video = std::get<model::ImportedVideo>(imported.source);
  const media::ExtractionProgressSink sink = [&progress](model::ProgressEvent&& event) {
    forward_batch_extraction_progress(progress, std::move(event));
  };
  auto extracted = media::run_frame_extraction(
      extraction_request(run, video, fs::path(imported.workspacePath), snapshot.extraction), run.cancel,
      sink);
  if (!extracted) return fail(std::move(extracted.error()));
  return std::move(extracted->frames);
}

const std::string& source_name(const model::ImportedSource& source) {
  // The lambda's explicit reference return type matters: without it the name would be copied and
  // this function would return a reference to a dead temporary. The result refers into `source`,
  // which must outlive it.
  return std::visit([](const auto& form) -> const std::string& { return form.sourceName; }, source);
}

// Steps from the fresh import to the install into the plan's folder; the caller removes the workspace.
Result<model::ExportResult> run_in_workspace(const BatchRunContext& run,
                                             const BatchProgressContext& progress,
                                             const model::ImportResult& imported,
                                             const model::BatchJobSnapshot& job,
                                             const model::BatchOutputPlan& plan,
                                             const BatchJobEnvironment& environment) {
  auto frames = produced_frames(run, progress, imported, job.snapshot);
  if (!frames) return fail(std::move(frames.error()));
  // Done before the staging folder exists, so a saved selection that cannot be matched fails
  // without any export work.
  auto selected = model::match_selected_frames(job.snapshot.selectedFrames, *frames);
  if (!selected) return fail(std::move(selected.error()));
  // The matching takes no cancel token, so a cancel that arrived since the frames were produced is
  // caught here, before anything is staged.
  if (run.cancel.is_cancelled()) return fail(batch_cancelled());

  // Placed inside the workspace so that removing the workspace takes the staged files with it.
  const fs::path staging = fs::path(imported.workspacePath) / workspace::kBatchStagingFolderName;
  if (auto made = platform::create_directory(staging); !made)
    return fail(filesystem_error(std::move(made.error())));

  const export_::ExportEnvironment& exporting = environment.export_environment;
  const export_::ExportProgress sink = [&progress](std::uint64_t completed, std::uint64_t total,
                                                   const std::string& message) {
    emit_batch_export_progress(progress, completed, total, message);
  };
  // The export's staging names the job workspace's fresh "batch-staging" folder, so nothing is found
  // there and the install into it makes no backup.
  auto staged = export_::run_export(
      export_request(run, job.snapshot, plan, source_name(imported.source), std::move(*selected), staging),
      run.cancel, sink, exporting);
  if (!staged) return fail(std::move(staged.error()));
  // The last point at which a cancel stops the job: the install is given no token, so a request
  // that comes later does not interrupt it halfway through the outputs.
  if (run.cancel.is_cancelled()) return fail(batch_cancelled());
  return install_batch_job_outputs(*staged, plan, *exporting.file_ops, exporting.free_space);
}

// The job's outcome once its workspace removal is known.
Result<model::ExportResult> after_removal(Result<model::ExportResult> outcome, const Status& removed) {
  // With the workspace gone the outcome passes through unchanged. Otherwise both success and
  // failure become transaction_cleanup_failed, with a message that tells them apart; after a
  // success the outputs are already installed although an error is returned.
  if (removed) return outcome;
  const AppError& cleanup = removed.error();
  if (outcome) {
    return fail(error::app_error_with_detail(ErrorCode::transaction_cleanup_failed,
                                             kWorkspaceLeftAfterSuccessMessage, cleanup.message));
  }
  // The new code hides the original one, so its name and message are kept in the detail. This
  // applies to a cancelled job too: if its workspace stays behind, it no longer carries the
  // cancelled code and execute_batch_job sends a failed event for it.
  return fail(error::app_error_with_detail_string(
      ErrorCode::transaction_cleanup_failed, kWorkspaceLeftAfterFailureMessage,
      fmt::format("original_code={}; original={}; cleanup={}", error::error_code_name(outcome.error().code),
                  outcome.error().message, cleanup.message)));
}

Result<model::ExportResult> run_job(const BatchRunContext& run, const BatchProgressContext& progress,
                                    const model::BatchJobSnapshot& job, const model::BatchOutputPlan& plan,
                                    const BatchJobEnvironment& environment) {
  // No workspace exists yet, so a job cancelled before it starts can leave without any removal.
  if (run.cancel.is_cancelled()) return fail(batch_cancelled());
  auto imported =
      media::import_sources(job.snapshot.source.paths, media::SequenceOrder::as_given, run.cancel);
  // The import removes a workspace it created before it fails.
  if (!imported) return fail(std::move(imported.error()));

  const fs::path workspace(imported->workspacePath);
  // Removes the workspace should anything below throw; the ordinary ways out remove it below.
  workspace::WorkspaceGuard guard(workspace);
  Result<model::ExportResult> outcome = run_in_workspace(run, progress, *imported, job, plan, environment);
  // Released before the explicit removal so that the guard does not try a second one. The ordinary
  // way out removes the workspace by hand because its Status has to reach after_removal, which a
  // destructor could not return.
  guard.release();
  // The environment may bring its own removal function; when it is unset, the workspace module's
  // is used.
  const Status removed = environment.remove_workspace ? environment.remove_workspace(workspace)
                                                      : workspace::remove_workspace(workspace);
  return after_removal(std::move(outcome), removed);
}

}  // namespace

Result<model::ExportResult> execute_batch_job(const BatchRunContext& run, std::uint64_t job_index,
                                              const model::BatchJobSnapshot& job,
                                              const model::BatchOutputPlan& plan,
                                              const BatchJobEnvironment& environment) {
  const BatchProgressContext progress{run.app, run.runId, job.id, job_index, run.totalJobs};
  // Sent before run_job first looks at the cancel token, so a job that is cancelled at once still
  // has a start event.
  send_job_started(progress);

  Result<model::ExportResult> outcome = run_job(run, progress, job, plan, environment);
  if (!outcome) {
    // A cancelled job gets no failed event; the caller learns of it from the code of the returned
    // error.
    if (outcome.error().code != ErrorCode::cancelled) send_job_failed(progress, outcome.error().message);
    return outcome;
  }
  send_job_completed(progress);
  // Reached after the workspace has been removed as well, so a destination is recorded for jobs
  // that succeeded in full. completedOutputs may be null, in which case nothing is recorded.
  if (run.completedOutputs) record_completed_batch_output(*run.completedOutputs, plan.destinationPath);
  return outcome;
}

}  // namespace velloquin::batch
