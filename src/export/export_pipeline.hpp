#pragma once

#include "error/app_error.hpp"
#include "export/export_progress.hpp"
#include "export/install/file_ops.hpp"
#include "export/memory/accounting.hpp"
#include "model/requests/export_request.hpp"
#include "model/results/export_result.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::export_ {

// What an export takes from its surroundings besides the request; tests and benchmarks replace parts.
struct ExportEnvironment {
  FreeSpaceQuery free_space = default_free_space_query();
  const FileOps* file_ops = &default_file_ops();
  // Caps on the per-frame work; 0 leaves each to the export (all usable cores, within the memory limit).
  platform::ParallelLimits parallel{};
  // The memory budget the export's sheet and frames are admitted through; null for the process's own.
  pixel_memory::PixelMemoryBudget* budget = nullptr;
};

// The export of frames, sheet and metadata, written once for export_frames and for batch jobs, in this
// order (the first failing step ends it, and the order of the checks is what callers see):
//
//  1. canvas sides 1 to 4,096;                          11. cancellation;
//  2. the included frames, in order (C of them);        12. the staging folder ".velloquin-stage-<uuid>"
//  3. validate_sheet_layout for C (empty: refused);         in D; from here on every failure removes it;
//  4. PNG frames, a sheet or both;                      13. the staged frame folder, with PNG frames;
//  5. validate_export_name gives N;                     14. with bounds on, the bounds pre-pass;
//  6. the destination created and canonicalised to D;   15. the sheet image, transparent black;
//  7. D/N.png, D/N.json, D/N_frames;                    16. every frame composed, written, reported;
//  8. existing targets against `overwrite` (metadata,   17. the sheet PNG, flushed;
//     then sheet and frames, where exported);           18. the metadata document, flushed;
//  9. working memory and the staging estimate E;        19. cancellation, for the last time;
// 10. free space on D for E;                            20. the install: sheet, frames, metadata.
//
// Cancellation is read at steps 11, 14 (before each frame), 16 (before each frame) and 19, and again
// just before each frame's result is committed; the per-frame work of steps 14 and 16 runs on several
// cores without changing any of that, and the sheet of step 17 is encoded, in bands, as its rows of cells
// are committed (its errors still come after every frame's). Progress goes to `progress`, once per
// composed frame.
//
// Memory (export_memory.hpp): after step 11 the export waits, in order and cancellably, for its base in
// the process budget, so that an export that waits has made nothing on disk; its frames in flight are
// admitted for what each really holds, and the pre-pass keeps what the key leaves visible of each frame
// for the composition where the budget allows, so that such frames are decoded once.
Result<model::ExportResult> run_export(const model::ExportRequest& request, const state::CancelFlag& cancel,
                                       const ExportProgress& progress,
                                       const ExportEnvironment& environment = {});

}  // namespace velloquin::export_
