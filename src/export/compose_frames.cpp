#include "export/compose_frames.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <optional>

#include <fmt/format.h>

#include "alpha_resampling/place_frame.hpp"
#include "analysis/bounds_plan.hpp"
#include "analysis/bounds_transform.hpp"
#include "analysis/frame_number.hpp"
#include "export/cancellation.hpp"
#include "export/export_paths.hpp"
#include "export/frame_source.hpp"
#include "image_encode/export_png.hpp"
#include "platform/file_writer.hpp"
#include "text/utf8.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kAbsentFromPlanTemplate = "Frame {} is absent from the bounds plan.";
constexpr std::string_view kSheetPlacementMessage = "A frame could not be placed on the sprite sheet.";
constexpr std::string_view kFrameWriteMessage = "An exported frame could not be written.";
constexpr std::string_view kFrameSyncMessage = "An exported frame could not be synchronized.";
constexpr std::string_view kFallbackSourceName = "frame.png";
// Frames whose files are flushed together at their commit, and how long the first of them may wait for
// the others: its progress waits with it.
constexpr std::size_t kFlushedTogether = 32;
constexpr std::chrono::milliseconds kFlushedWithin{100};

AppError frame_error(std::string_view message, std::string detail) {
  return app_error_with_detail_string(ErrorCode::export_failed, message, std::move(detail));
}

// The cell of frame `position` for its canvas to be drawn straight into; the canvas replaces the sheet's
// pixels there, nothing is blended.
Result<alpha_resampling::CanvasView> sheet_cell(const SheetRows& sheet, std::size_t position,
                                                const model::CanvasSettings& canvas, std::uint32_t x,
                                                std::uint32_t y) {
  const SheetShape& shape = sheet.shape();
  if (x > shape.width || canvas.width > shape.width - x || y > shape.height ||
      canvas.height > shape.height - y || canvas.width != shape.cell_width ||
      canvas.height != shape.cell_height) {
    return fail(frame_error(kSheetPlacementMessage,
                            fmt::format("the {}x{} frame does not fit the {}x{} sheet at ({}, {})",
                                        canvas.width, canvas.height, shape.width, shape.height, x, y)));
  }
  return alpha_resampling::CanvasView{sheet.cell(position), sheet.stride()};
}

// A frame the pre-pass kept, ready to be placed as the crop decode_frame_in_crop_for_export would give:
// the region lies at its place in the crop, and everything around it that the crop takes is transparent
// black. The crop itself is never made: the region's pixels are placed as they are.
struct KeptInCrop {
  KeptFrame kept;
  std::uint32_t crop_width = 0;
  std::uint32_t crop_height = 0;
  std::optional<analysis::TransformedRegion> region;

  alpha_resampling::SparseFrame sparse() const {
    alpha_resampling::SparseFrame frame{.width = crop_width, .height = crop_height};
    if (!region) return frame;
    const std::size_t stride = std::size_t{kept.pixels.width} * 4;
    frame.pixels =
        kept.pixels.data + std::size_t{region->source_y} * stride + std::size_t{region->source_x} * 4;
    frame.stride = stride;
    frame.x = region->crop_x;
    frame.y = region->crop_y;
    frame.region_width = region->width;
    frame.region_height = region->height;
    return frame;
  }
};

std::optional<Result<KeptInCrop>> from_kept(KeptFrame&& kept, const model::FrameBoundsPlan& entry,
                                            const model::IntRect& crop) {
  const std::int64_t x = std::int64_t{entry.translation.x} + kept.region.x;
  const std::int64_t y = std::int64_t{entry.translation.y} + kept.region.y;
  if (x != static_cast<std::int32_t>(x) || y != static_cast<std::int32_t>(y)) return std::nullopt;
  model::FrameBoundsPlan moved = entry;
  moved.translation = {static_cast<std::int32_t>(x), static_cast<std::int32_t>(y)};
  auto region = analysis::bounds_transform_region(kept.pixels.width, kept.pixels.height, moved, crop);
  if (!region) return Result<KeptInCrop>(fail(std::move(region.error())));
  return Result<KeptInCrop>(KeptInCrop{std::move(kept), crop.width, crop.height, *region});
}

// The frame's file, written and on its way to the disk; its flush is the commit's (flush_frame).
Result<platform::FileWriter> write_frame_png(const platform::DirectoryHandle& folder, const std::string& name,
                                             const model::CanvasSettings& canvas,
                                             const alpha_resampling::CanvasView& pixels) {
  auto png = image_encode::encode_export_png(canvas.width, canvas.height, pixels.pixels, pixels.stride);
  if (!png) return fail(frame_error(kFrameWriteMessage, std::move(png.error())));
  auto file = platform::FileWriter::create_at(folder, name);
  if (!file) return fail(frame_error(kFrameWriteMessage, file.error().display()));
  if (auto written = file->write(*png); !written) {
    return fail(frame_error(kFrameWriteMessage, written.error().display()));
  }
  file->start_flush();
  return std::move(*file);
}

// The frame's file flushed and closed: what write_file_at with a flush would have answered.
Status flush_frame(platform::FileWriter& file) {
  if (auto synced = file.sync(); !synced) {
    return fail(frame_error(kFrameSyncMessage, synced.error().display()));
  }
  // A close that fails can mean the data never reached the file.
  if (auto closed = file.close(); !closed) {
    return fail(frame_error(kFrameWriteMessage, closed.error().display()));
  }
  return {};
}

// A frame composed and written, its entry not yet committed: the file is flushed at its commit.
struct ComposedFrame {
  model::ExportMetadataFrame entry;
  std::optional<platform::FileWriter> file;  // none without PNG frames
};

// The last component of the frame's verified path; never the full path.
std::string source_name(const fs::path& canonical) {
  std::string name = canonical.filename().native();
  if (!text::is_valid_utf8(name)) return std::string(kFallbackSourceName);
  return name;
}

class FrameComposer {
 public:
  explicit FrameComposer(const Composition& c) : c_(c), request_(*c.request) {}

  Result<ComposedFrame> compose(std::size_t i, std::optional<KeptFrame> kept) const {
    const model::FrameInfo& frame = *c_.frames[i];
    const model::FrameBoundsPlan* entry =
        c_.plan != nullptr ? analysis::find_frame_plan(*c_.plan, frame.index) : nullptr;
    std::optional<Result<KeptInCrop>> from_pre_pass;
    if (kept && entry != nullptr) from_pre_pass = from_kept(std::move(*kept), *entry, c_.plan->sharedCrop);
    kept.reset();
    std::optional<Result<ExportFrameSource>> decoded;
    if (!from_pre_pass) {
      decoded = entry != nullptr
                    ? decode_frame_in_crop_for_export(frame, request_.processing, *entry, c_.plan->sharedCrop)
                    : decode_frame_for_export(frame, request_.processing);
    }
    if (from_pre_pass && !*from_pre_pass) return fail(std::move(from_pre_pass->error()));
    if (decoded && !*decoded) return fail(std::move(decoded->error()));
    // Only after the frame's own errors, which come first.
    if (c_.plan != nullptr && entry == nullptr) {
      return fail(new_app_error(
          ErrorCode::metadata_mismatch,
          fmt::format(fmt::runtime(kAbsentFromPlanTemplate), analysis::one_based_frame_number(frame.index))));
    }
    const KeptInCrop* const in_crop = from_pre_pass ? &**from_pre_pass : nullptr;
    const std::filesystem::path& canonical_path =
        in_crop ? in_crop->kept.canonical_path : (*decoded)->canonical_path;
    const std::uint32_t source_width = in_crop ? in_crop->kept.width : (*decoded)->width;
    const std::uint32_t source_height = in_crop ? in_crop->kept.height : (*decoded)->height;

    // Unsigned 32-bit, as the layout was computed; it has been checked to fit.
    const std::uint32_t columns = c_.layout->columns;
    const std::uint32_t position = static_cast<std::uint32_t>(i);
    const std::uint32_t x =
        request_.sheet.margin + (position % columns) * (request_.canvas.width + request_.sheet.padding);
    const std::uint32_t y =
        request_.sheet.margin + (position / columns) * (request_.canvas.height + request_.sheet.padding);

    // With a sheet the canvas is drawn straight into its cell, and the frame's file is encoded from there.
    alpha_resampling::CanvasView drawn;
    const auto cell = [&]() -> Result<alpha_resampling::CanvasView> {
      auto found = sheet_cell(*c_.sheet, i, request_.canvas, x, y);
      if (found) drawn = *found;
      return found;
    };
    Result<alpha_resampling::PlacedFrame> placed =
        in_crop != nullptr
            ? (c_.sheet != nullptr
                   ? alpha_resampling::place_sparse_frame_into(in_crop->sparse(), request_.canvas, cell)
                   : alpha_resampling::place_sparse_frame_on_canvas(in_crop->sparse(), request_.canvas))
            : (c_.sheet != nullptr
                   ? alpha_resampling::place_frame_into(std::move((*decoded)->image), request_.canvas, cell)
                   : alpha_resampling::place_frame_on_canvas(std::move((*decoded)->image), request_.canvas));
    if (!placed) return fail(std::move(placed.error()));
    if (c_.sheet == nullptr) drawn = {placed->canvas.pixels.data(), std::size_t{request_.canvas.width} * 4};

    std::optional<platform::FileWriter> file;
    if (c_.staged_frames != nullptr) {
      auto written = write_frame_png(*c_.staged_frames, frame_file_name(i + 1), request_.canvas, drawn);
      if (!written) return fail(std::move(written.error()));
      file.emplace(std::move(*written));
    }

    return ComposedFrame{
        .entry =
            model::ExportMetadataFrame{
                .order = i,
                .sourceTimestampSeconds = frame.timestampSeconds,
                .sourcePath = source_name(canonical_path),
                .x = x,
                .y = y,
                .width = request_.canvas.width,
                .height = request_.canvas.height,
                .sourceWidth = source_width,
                .sourceHeight = source_height,
                .contentX = x + placed->placement.offset_x,
                .contentY = y + placed->placement.offset_y,
                .contentWidth = placed->placement.content_width,
                .contentHeight = placed->placement.content_height,
                .scaleNumerator = placed->placement.scale_numerator,
                .scaleDenominator = placed->placement.scale_denominator,
                .bounds = entry != nullptr ? std::optional(model::export_frame_bounds(*entry)) : std::nullopt,
            },
        .file = std::move(file)};
  }

 private:
  const Composition& c_;
  const model::ExportRequest& request_;
};

// Once `committed` frames are in, every sheet row above the next row of cells is final: cells are
// filled row by row, and the gaps between them never change.
void release_sheet_rows(const Composition& c, std::uint64_t committed) {
  const std::uint32_t columns = c.layout->columns;
  if (committed == c.frames.size()) {
    c.sheet_writer->rows_final(c.layout->height);
  } else if (committed % columns == 0) {
    const std::uint32_t cell_rows = static_cast<std::uint32_t>(committed / columns);
    c.sheet_writer->rows_final(c.request->sheet.margin +
                               cell_rows * (c.request->canvas.height + c.request->sheet.padding));
  }
}

// The lowest position whose work failed or will not be committed; frames above it stop waiting.
class StopLine {
 public:
  explicit StopLine(SheetRows* sheet) : sheet_(sheet) {}
  void stop_at(std::size_t position) {
    for (std::size_t seen = at_.load(); position < seen && !at_.compare_exchange_weak(seen, position);) {
    }
    if (sheet_ != nullptr) sheet_->wake();
  }
  bool passed(std::size_t position) const { return position > at_.load(); }

 private:
  SheetRows* sheet_;
  std::atomic<std::size_t> at_{std::numeric_limits<std::size_t>::max()};
};

}  // namespace

std::uint64_t composition_bytes(const Composition& composition, std::size_t position, bool kept) {
  CompositionFrame frame{.frame = composition.sizes[position],
                         .crop = std::nullopt,
                         .kept = kept,
                         .writes_png = composition.staged_frames != nullptr};
  if (composition.plan != nullptr) {
    frame.crop.emplace(composition.plan->sharedCrop.width, composition.plan->sharedCrop.height);
  }
  return composition_frame_bytes(frame, composition.request->canvas);
}

Result<std::vector<model::ExportMetadataFrame>> compose_frames(const Composition& composition,
                                                               const state::CancelFlag& cancel,
                                                               const ExportProgress& progress,
                                                               platform::ParallelLimits limits) {
  const std::uint64_t total = composition.frames.size();
  std::vector<model::ExportMetadataFrame> entries;
  entries.reserve(composition.frames.size());
  const FrameComposer composer(composition);
  StopLine stop(composition.sheet);

  // A sheet that can no longer be written ends the export with its error, at the first frame still to
  // be committed: no later frame would ever get its row, as only written rows free theirs.
  const auto sheet_failure = [&]() -> std::optional<AppError> {
    if (composition.sheet_writer == nullptr) return std::nullopt;
    return composition.sheet_writer->failure();
  };
  auto work = [&](std::size_t i) -> Result<ComposedFrame> {
    if (auto live = check_export_cancel(cancel); !live) return fail(std::move(live.error()));
    // The row of cells first: waiting for it holds no memory. The lowest frame not yet committed always
    // gets its row once the sheet's writer has caught up, unless the writer has failed.
    if (composition.sheet != nullptr && !composition.sheet->acquire(i, [&] {
          return cancel.is_cancelled() || stop.passed(i) || sheet_failure().has_value();
        })) {
      if (auto failed = sheet_failure()) return fail(std::move(*failed));
      return fail(export_cancelled());
    }
    std::optional<KeptFrame> kept = composition.kept != nullptr ? composition.kept->take(i) : std::nullopt;
    std::optional<FrameGate::Pass> pass;
    if (composition.gate != nullptr) {
      auto entered = composition.gate->enter(composition_bytes(composition, i, kept.has_value()));
      if (!entered) return fail(std::move(entered.error()));
      pass.emplace(std::move(*entered));
    }
    std::optional<pixel_memory::DecodesCovered> covered;
    if (pass) covered.emplace();
    return composer.compose(i, std::move(kept));
  };
  auto produce = [&](std::size_t i) -> Result<ComposedFrame> {
    try {
      auto composed = work(i);
      if (!composed) stop.stop_at(i);
      return composed;
    } catch (...) {
      stop.stop_at(i);
      throw;
    }
  };

  // Frames handed to the commit whose files are not yet flushed, in order. A frame counts as committed
  // (its entry kept, its progress sent) only once its file is flushed, so they are flushed a batch at a
  // time: their writes went to the disk meanwhile, and the flushes of a batch share the writes of the
  // file system's records that one flush after each file would repeat. Each frame still passes, in order,
  // every check that its commit makes.
  std::vector<std::pair<std::size_t, ComposedFrame>> unflushed;
  unflushed.reserve(kFlushedTogether);
  std::chrono::steady_clock::time_point first_unflushed;
  // Without frame files there is nothing to flush, and each frame is committed at once.
  const bool batched = composition.staged_frames != nullptr;
  const auto commit_unflushed = [&]() -> Status {
    std::vector<std::pair<std::size_t, ComposedFrame>> batch;
    batch.swap(unflushed);
    for (auto& [i, frame] : batch) {
      const auto stopped = [&, at = i](AppError error) -> Status {
        stop.stop_at(at);
        return fail(std::move(error));
      };
      if (frame.file) {
        if (auto flushed = flush_frame(*frame.file); !flushed) return stopped(std::move(flushed.error()));
      }
      if (auto live = check_export_cancel(cancel); !live) return stopped(std::move(live.error()));
      if (auto failed = sheet_failure()) return stopped(std::move(*failed));
      entries.push_back(std::move(frame.entry));
      if (progress) progress(i + 1, total, composed_frame_message(i + 1, total));
    }
    return {};
  };
  auto commit = [&](std::size_t i, ComposedFrame&& frame) -> Status {
    try {
      if (batched && unflushed.empty()) first_unflushed = std::chrono::steady_clock::now();
      unflushed.emplace_back(i, std::move(frame));
      // The sheet's rows are another file's, flushed with it: they go on at once, so that later frames
      // get their rows of cells as before.
      if (composition.sheet_writer != nullptr) release_sheet_rows(composition, i + 1);
      const bool waits = batched && unflushed.size() < kFlushedTogether && i + 1 < total &&
                         std::chrono::steady_clock::now() - first_unflushed < kFlushedWithin;
      if (waits && !cancel.is_cancelled() && !sheet_failure()) return {};
      return commit_unflushed();
    } catch (...) {
      stop.stop_at(i);
      throw;
    }
  };
  auto composed =
      platform::run_in_order<ComposedFrame, AppError>(composition.frames.size(), limits, produce, commit);
  // The frames before a failed one are committed first, and a failure among them is the one answered.
  if (auto committed = commit_unflushed(); !committed) return fail(std::move(committed.error()));
  if (!composed) return fail(std::move(composed.error()));
  // The frame files are flushed; their names in the folder are, once the folder is.
  if (composition.staged_frames != nullptr) {
    if (auto synced = composition.staged_frames->sync(); !synced) {
      return fail(frame_error(kFrameSyncMessage, synced.error().display()));
    }
  }
  return entries;
}

}  // namespace velloquin::export_
