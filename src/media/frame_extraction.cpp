/*
 * Runs one extraction from request to frame records. The request, source and extension are checked
 * before the workspace folders are reset, because the reset deletes earlier results. FFmpeg then
 * writes frames under supervision while ListingAhead works beside it, and its prepared frames go
 * to the final listing. Once FFmpeg has started, a failed run or listing passes through
 * discard_failed_extraction, so incomplete output is removed and a cleanup failure is reported.
 * The source files and FFmpeg's arguments come from the helpers; the order of the steps is kept
 * here.
 */
#include "media/frame_extraction.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "limits/extension.hpp"
#include "limits/extraction_plan.hpp"
#include "limits/source_file.hpp"
#include "media/extraction_command_line.hpp"
#include "media/extraction_folders.hpp"
#include "media/frame_listing.hpp"
#include "media/listing_ahead.hpp"
#include "model/elapsed_ms.hpp"
#include "platform/process/child_process.hpp"
#include "process_supervisor/run_supervised_process.hpp"
#include "process_supervisor/stderr_tail.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::media {
namespace {

using process_supervisor::ProcessRunError;

constexpr std::string_view kFfmpegMissingMessage =
    "FFmpeg was not found. Install FFmpeg and restart Velloquin.";

AppError extraction_failed(std::string_view message) {
  return error::new_app_error(ErrorCode::extraction_failed, message);
}

// The tail as it stands, with a note of how many earlier bytes it no longer holds.
std::string stderr_detail(const process_supervisor::ProcessCompletion& completion) {
  // At or below the limit the tail is the whole output. A total 500 bytes above it adds a note of
  // 500 discarded bytes.
  if (completion.stderr_total_bytes <= process_supervisor::kStderrTailBytes) return completion.stderr_tail;
  return fmt::format("{}\n[{} earlier stderr bytes discarded]", completion.stderr_tail,
                     completion.stderr_total_bytes - process_supervisor::kStderrTailBytes);
}

// What the run's outcome means for the extraction; nothing for a clean exit.
std::optional<AppError> run_failure(const process_supervisor::ProcessRunResult& run) {
  // An error here means the run gave no completion; a completion with a failing exit is handled
  // further down, where FFmpeg's own error output can be quoted.
  if (!run) {
    switch (run.error().kind) {
      case ProcessRunError::Kind::Cancelled:
        return error::new_app_error(ErrorCode::cancelled, "Frame extraction was cancelled.");
      case ProcessRunError::Kind::TimedOut:
        // The 120 seconds is fixed text, not taken from the options given to the run, so the two
        // must be kept in step.
        return extraction_failed("FFmpeg stopped reporting advancing extraction progress for 120 seconds.");
      case ProcessRunError::Kind::Io:
        break;
    }
    // The Io case breaks out of the switch to get here, so that its text can be added as detail.
    return error::app_error_with_detail_string(ErrorCode::extraction_failed, "FFmpeg did not exit cleanly.",
                                               run.error().io_text());
  }
  if (!run->success()) {
    return error::app_error_with_detail_string(ErrorCode::extraction_failed,
                                               "FFmpeg could not extract frames from this video.",
                                               stderr_detail(*run));
  }
  return std::nullopt;
}

// Frames follow one another at the extraction's rate from the start of the range.
double frame_rate(const model::ExtractionRequest& request) {
  // Mirrors the frame filter, so timestamps match the frames kept: 30 fps with every 3rd frame
  // gives 10, a target of 5 lowers it to 5, and a target of 24 leaves 10. The lower bound of 1
  // prevents a division by zero.
  double rate = request.sourceFps / std::max<std::uint32_t>(request.everyNth, 1);
  if (request.targetFps) rate = std::min(*request.targetFps, rate);
  // Keeps the rate above zero, since frame_records divides by it.
  return std::max(rate, std::numeric_limits<double>::epsilon());
}

std::vector<model::FrameInfo> frame_records(std::vector<ListedFrame>&& listed,
                                            const model::ExtractionRequest& request) {
  const double rate = frame_rate(request);
  std::vector<model::FrameInfo> frames;
  frames.reserve(listed.size());
  for (ListedFrame& frame : listed) {
    // The timestamp is computed from the index, not read from the video: a start of 10 s at 5
    // frames per second puts index 3 at 10.6 s. Paths become text lossily, because a native path
    // need not be valid UTF-8.
    frames.push_back(model::FrameInfo{
        .index = frame.index,
        .path = text::lossy_path_text(frame.path),
        .thumbnailPath = text::lossy_path_text(frame.thumbnail_path),
        .timestampSeconds = request.startSeconds + static_cast<double>(frame.index) / rate,
        .included = true,
        .width = frame.width,
        .height = frame.height,
    });
  }
  return frames;
}

}  // namespace

Result<model::ExtractionResult> run_frame_extraction(const model::ExtractionRequest& request,
                                                     state::CancelFlag cancel,
                                                     const ExtractionProgressSink& progress) {
  auto planned = limits::plan_extraction_frame_count(request);
  if (!planned) return fail(std::move(planned.error()));
  auto source = limits::validate_source_file(request.sourcePath);
  if (!source) return fail(std::move(source.error()));
  // Tested on the canonical path, so a link named clip.mp4 that leads to data.bin is judged by
  // data.bin.
  if (!limits::is_supported_video_extension(*source)) {
    return fail(
        error::new_app_error(ErrorCode::unsupported_media, "Only supported videos can be extracted."));
  }
  // Earlier frames, thumbnails and previews are lost from this step on, so a new check of the
  // request belongs above it.
  auto frames_folder = reset_extraction_folders(request.workspacePath);
  if (!frames_folder) return fail(std::move(frames_folder.error()));

  // The same difference that FFmpeg receives as -t, so the percentage is measured against the
  // range being extracted.
  const double duration = request.endSeconds - request.startSeconds;
  // Watching before FFmpeg starts, so that nothing can fail between its start and its supervision.
  ListingAhead ahead(*frames_folder, *planned, 0, cancel);
  // The elapsed time leaves out the checks and the folder reset but includes FFmpeg's start, its
  // run and the listing.
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> arguments =
      ffmpeg_extraction_arguments(request, *source, extraction_output_pattern(*frames_folder));
  auto child = platform::start_child_process(kFfmpegProgram, arguments);
  // Whatever kept the process from starting is reported as ffmpeg_missing, with the system's
  // reason in the detail.
  if (!child) {
    return fail(error::app_error_with_detail_string(ErrorCode::ffmpeg_missing, kFfmpegMissingMessage,
                                                    child.error().display()));
  }
  // Keeps a reference to `progress` and the best time seen. It is passed through std::ref, so the
  // run calls this object and not a copy, and it must live until the run returns.
  ExtractionProgressHandler handler(request.jobId, duration, *planned, progress);
  const process_supervisor::ProcessRunResult run = process_supervisor::run_supervised_process(
      std::move(*child), std::move(cancel), process_supervisor::kStandardRunOptions, std::ref(handler));
  // Whatever FFmpeg's run came to, nothing is written ahead any more once this returns; after a
  // failure, nothing would take the frames at work, so they are given up at once.
  std::optional<AppError> failed = run_failure(run);
  const PreparedFrames prepared = failed ? ahead.abandon() : ahead.finish();
  // Comes after the work ahead has ended, so nothing can still be writing into the folders while
  // they are removed.
  if (failed) return fail(discard_failed_extraction(*frames_folder, std::move(*failed)));

  auto listed = collect_extracted_frames(*frames_folder, prepared);
  // FFmpeg exited cleanly by now, but frames that cannot be listed are no usable result, so the
  // folders are cleared here too.
  if (!listed) return fail(discard_failed_extraction(*frames_folder, std::move(listed.error())));
  model::ExtractionResult result;
  result.frames = frame_records(std::move(*listed), request);
  // Uses the listed count: 98 frames found where 100 were planned are reported as 98 of 98.
  progress(extraction_finished_event(request.jobId, result.frames.size()));
  result.elapsedMs = model::whole_milliseconds(std::chrono::steady_clock::now() - started);
  return result;
}

}  // namespace velloquin::media
