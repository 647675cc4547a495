#pragma once

#include "error/app_error.hpp"
#include "media/extraction_progress.hpp"
#include "model/requests/extraction_request.hpp"
#include "model/results/extraction_result.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {

// Extracts the request's time range of a video, already imported into the managed workspace
// request.workspacePath, as numbered PNG frames into its "frames" folder, with thumbnails and a
// FrameInfo per frame; the same run serves extract_frames and a batch job's extraction, which differ
// only in where the progress goes.
//
// In order: the extraction plan (range, rates, everyNth; 1 to 10,000 frames), the source file and
// its video extension, the reset of the workspace's extraction folders, then FFmpeg under
// supervision with `cancel`. Each progress time FFmpeg reports goes to `progress`; the frames are
// listed in natural order with their thumbnails and timed from startSeconds at the extraction's
// rate; a last record ("Extracted {} frames.") goes to `progress` before the result is answered.
// The frames folder is watched from before FFmpeg starts until its run has ended, and the
// thumbnails of the frames FFmpeg has finished are made while it writes the later ones
// (ListingAhead); that changes nothing of the above but the time the listing takes.
// A failure of FFmpeg's run or of the listing removes the incomplete output first (see
// discard_failed_extraction); a failure to start FFmpeg leaves the empty "frames" folder.
// elapsedMs runs from just before FFmpeg is started to just after the last record.
Result<model::ExtractionResult> run_frame_extraction(const model::ExtractionRequest& request,
                                                     state::CancelFlag cancel,
                                                     const ExtractionProgressSink& progress);

}  // namespace velloquin::media
