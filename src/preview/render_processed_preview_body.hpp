#pragma once

#include <memory>

#include "error/app_error.hpp"
#include "model/requests/preview_processing_request.hpp"
#include "model/results/preview_result.hpp"
#include "state/request_generation.hpp"

namespace velloquin::preview {

// The body of render_processed_preview, on a blocking thread: one frame as the export would process it,
// colour-keyed and, with bounds enabled, cut and moved by the request's analysis, written as a PNG into the
// "processed-previews" folder of the frame's own workspace (preview_cache.hpp) and named by
// preview_file_name, so that an identical request is answered from the file (cacheHit true, its size read
// from the file's header; neither the analysis nor the frame is looked at).
//
// The request must stay current (check_preview_generation) at its start, after decoding, before writing,
// after writing and, on a hit, after reading the header. With bounds enabled: no analysis is invalid_bounds
// "Run bounds analysis before rendering a transformed preview.", an analysis of another source revision or
// algorithm version stale_analysis "The bounds preview plan no longer matches the selected source.", no
// plan entry for the frame metadata_mismatch "The preview frame is absent from the bounds plan.". Pixels of
// alpha 0 are stored as transparent black.
//
// The picture is written to a temporary file of its own in the cache folder (".preview-<pid>-<generation>-
// <serial>.tmp.png", created exclusively, so renders of one generation never share it) and moved to its
// name by a rename that never replaces a preview already there: an identical render that finished first
// keeps its file. A failure after the temporary file exists deletes it. Then the folder is pruned.
Result<model::PreviewResult> render_processed_preview_body(
    model::PreviewProcessingRequest request, std::shared_ptr<const state::RequestGeneration> generation);

}  // namespace velloquin::preview
