#pragma once

#include <filesystem>
#include <span>
#include <vector>

#include "error/app_error.hpp"
#include "export/memory/export_memory.hpp"
#include "export/export_progress.hpp"
#include "export/memory/frame_footprint.hpp"
#include "export/kept_frames.hpp"
#include "export/sheet_png.hpp"
#include "export/sheet_rows.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/metadata/export_metadata.hpp"
#include "model/requests/export_request.hpp"
#include "platform/directory_handle.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::export_ {

struct Composition {
  std::span<const model::FrameInfo* const> frames;  // the included frames, in order
  const model::ExportRequest* request = nullptr;
  const model::SheetLayout* layout = nullptr;
  const model::BoundsAnalysisResult* plan = nullptr;  // null when bounds are off
  SheetRows* sheet = nullptr;                         // null without a sheet
  const platform::DirectoryHandle* staged_frames = nullptr;  // the staged frame folder; null without PNG frames
  // Told, as each row of cells is committed, which rows of the sheet are final; may be null.
  SheetPngWriter* sheet_writer = nullptr;
  // Where each frame's memory comes from (null: nowhere, as in tests of the order alone), what each frame's
  // header says (by position), and what the pre-pass kept (may be null).
  FrameGate* gate = nullptr;
  std::span<const FrameSize> sizes;
  KeptFrames* kept = nullptr;
};

// What composing frame `position` of a composition holds at its fullest.
std::uint64_t composition_bytes(const Composition& composition, std::size_t position, bool kept);

// Composes every included frame at position i: a cancellation check, decode_frame_for_export, the bounds
// transform with the frame's plan entry (metadata_mismatch "Frame <index + 1> is absent from the bounds
// plan." without one), place_frame_on_canvas, drawing the canvas straight into its cell of the sheet at
// X = margin + (i mod columns) × (canvas width + padding), Y = margin + (i div columns) × (canvas height +
// padding), and the frame's PNG written and flushed as frame_<i + 1>.png; then its metadata entry and
// progress(i + 1, C, "Composed frame <i + 1> of <C>.").
//
// Frames are composed on several threads, each into its own cell and file; entries and progress are
// committed from the calling thread in frame order, after one more cancellation check, and the error
// answered is the one of the lowest failing frame. A frame's file is flushed by its commit, before its
// entry and progress, together with the files of the frames committed just after it: up to 32 of them,
// for a tenth of a second at most. A frame first waits for its row
// of the sheet, then for its memory; the cancel flag is read while it waits. A frame the pre-pass kept is
// not decoded again.
//
// Once the sheet's writer has failed, the first frame not yet committed answers the writer's error
// instead of its own (SheetPngWriter::failure): the frames after it could only wait for rows that no
// band will free, so the export ends at once rather than after every frame.
Result<std::vector<model::ExportMetadataFrame>> compose_frames(const Composition& composition,
                                                               const state::CancelFlag& cancel,
                                                               const ExportProgress& progress,
                                                               platform::ParallelLimits limits);

}  // namespace velloquin::export_
