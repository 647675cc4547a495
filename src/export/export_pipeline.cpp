#include "export/export_pipeline.hpp"

#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/included_frames.hpp"
#include "error/filesystem_error.hpp"
#include "export/bounds_prepass.hpp"
#include "export/cancellation.hpp"
#include "export/compose_frames.hpp"
#include "export/export_messages.hpp"
#include "export/export_paths.hpp"
#include "export/frame_work_limits.hpp"
#include "export/output_files.hpp"
#include "export/sheet_png.hpp"
#include "export/staged_install.hpp"
#include "export/staging.hpp"
#include "image_decode/pixel_buffer_pool.hpp"
#include "limits/canvas.hpp"
#include "limits/file_name.hpp"
#include "limits/sheet_layout.hpp"
#include "model/metadata/export_metadata_json.hpp"
#include "platform/canonical_path.hpp"
#include "platform/directories.hpp"
#include "platform/write_file.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChooseFormatsMessage = "Choose PNG frames, a sprite sheet, or both.";
constexpr std::string_view kDestinationInaccessibleMessage = "The export folder could not be accessed.";
constexpr std::string_view kStagedFramesMessage = "The staged frame directory could not be created.";
constexpr std::string_view kMetadataSyncMessage = "Export metadata could not be synchronized.";

// Step 6: the destination with its missing parents (an empty path has nothing to create, and then fails
// to canonicalise), as the system's final path.
Result<fs::path> prepare_destination(const std::string& destination) {
  if (!destination.empty()) {
    if (auto made = platform::create_directories(destination); !made) {
      return fail(filesystem_error(std::move(made.error())));
    }
  }
  auto canonical = platform::canonicalize(destination);
  if (!canonical) {
    return fail(app_error_with_detail_string(ErrorCode::access_denied, kDestinationInaccessibleMessage,
                                             canonical.error().display()));
  }
  return std::move(*canonical);
}

// Step 8: only the targets of the formats exported are looked at.
Status check_targets(const ExportOutputPaths& targets, const model::ExportRequest& request) {
  if (auto checked = check_existing_target(targets.metadata, request.overwrite); !checked) return checked;
  if (request.exportSheet) {
    if (auto checked = check_existing_target(targets.sheet, request.overwrite); !checked) return checked;
  }
  if (request.exportSequence) {
    if (auto checked = check_existing_target(targets.frames, request.overwrite); !checked) return checked;
  }
  return {};
}

model::ExportMetadataDocument metadata_document(const model::ExportRequest& request,
                                                const model::SheetLayout& layout,
                                                const std::optional<model::BoundsAnalysisResult>& plan,
                                                std::vector<model::ExportMetadataFrame> frames) {
  model::ExportMetadataDocument document;
  document.originalSourceName = request.sourceName;
  document.canvasWidth = request.canvas.width;
  document.canvasHeight = request.canvas.height;
  document.rows = layout.rows;
  document.columns = layout.columns;
  document.padding = request.sheet.padding;
  document.margin = request.sheet.margin;
  document.previewFps = request.previewFps;
  document.exportFps = request.exportFps;
  document.processing = model::export_processing_settings(request.processing);
  document.bounds = model::export_bounds_settings(request.bounds, plan ? &*plan : nullptr);
  document.frames = std::move(frames);
  return document;
}

struct StagedWork {
  const model::ExportRequest& request;
  std::span<const model::FrameInfo* const> frames;
  const model::SheetLayout& layout;
  const ExportAccounting& accounting;
  const ExportOutputPaths& staged;
  const state::CancelFlag& cancel;
  const ExportProgress& progress;
  platform::ParallelLimits parallel;
};

// Steps 13 to 19: everything written goes into the staging folder.
Status write_staged_outputs(const StagedWork& work) {
  // Each frame's large buffers are those of the frames before it, within the working-memory limit.
  const image_decode::PixelBufferReuse reuse(kWorkingMemoryLimit);
  const model::ExportRequest& request = work.request;
  if (request.exportSequence) {
    if (auto made = platform::create_directory(work.staged.frames); !made) {
      return fail(app_error_with_detail_string(ErrorCode::export_failed, kStagedFramesMessage,
                                               made.error().display()));
    }
  }

  // A new sheet is a great many fresh pages to clear: that is done while the bounds pre-pass measures the
  // frames, rather than on its own between the pre-pass and the composition.
  std::future<image_decode::RgbaImage> blank_sheet;
  if (request.exportSheet) {
    blank_sheet = std::async(std::launch::async, [width = work.layout.width, height = work.layout.height] {
      return image_decode::RgbaImage(width, height);
    });
  }

  const platform::ParallelLimits measure_limits =
      frame_work_limits(work.accounting, work.parallel, FrameWork::compute);
  std::optional<model::BoundsAnalysisResult> plan;
  if (request.bounds.enabled) {
    auto planned = run_bounds_prepass(work.frames, request, work.cancel, measure_limits);
    if (!planned) return fail(std::move(planned.error()));
    plan = std::move(*planned);
  }

  // The sheet is encoded and written while the frames are still being composed, a row of cells at a time.
  std::optional<image_decode::RgbaImage> sheet;
  std::unique_ptr<SheetPngWriter> sheet_writer;
  std::optional<AppError> sheet_failure;
  if (request.exportSheet) {
    sheet.emplace(blank_sheet.get());
    const platform::ParallelLimits band_limits{.workers = work.parallel.workers,
                                               .in_flight = 4 * platform::usable_cores()};
    auto started = SheetPngWriter::start(work.staged.sheet, *sheet, band_limits);
    // A sheet that cannot be written is answered after the frames, where its step comes.
    if (started) {
      sheet_writer = std::move(*started);
    } else {
      sheet_failure = std::move(started.error());
    }
  }

  const Composition composition{
      .frames = work.frames,
      .request = &request,
      .layout = &work.layout,
      .plan = plan ? &*plan : nullptr,
      .sheet = sheet ? &*sheet : nullptr,
      .staged_frames = request.exportSequence ? &work.staged.frames : nullptr,
      .sheet_writer = sheet_writer.get(),
  };
  // Only the frames' PNGs are flushed one by one, so only then do workers wait on the disk.
  const platform::ParallelLimits compose_limits = frame_work_limits(
      work.accounting, work.parallel,
      request.exportSequence ? FrameWork::compute_and_flush : FrameWork::compute);
  auto entries = compose_frames(composition, work.cancel, work.progress, compose_limits);
  if (!entries) return fail(std::move(entries.error()));

  if (sheet_failure) return fail(std::move(*sheet_failure));
  if (sheet_writer) {
    if (auto written = sheet_writer->finish(); !written) return written;
    sheet_writer.reset();
    sheet.reset();
  }

  const std::string text =
      model::serialize_export_metadata(metadata_document(request, work.layout, plan, std::move(*entries)));
  if (auto written = platform::write_file(work.staged.metadata, text); !written) {
    return fail(filesystem_error(std::move(written.error())));
  }
  if (auto synced = sync_file_to_disk(work.staged.metadata, kMetadataSyncMessage); !synced) return synced;

  return check_export_cancel(work.cancel);
}

// Step 20's list, in install order: sheet, frame folder, metadata.
std::vector<StagedArtifact> artifacts_of(const ExportOutputPaths& staged, const ExportOutputPaths& targets,
                                         const model::ExportRequest& request) {
  std::vector<StagedArtifact> artifacts;
  if (request.exportSheet) artifacts.push_back({staged.sheet, targets.sheet});
  if (request.exportSequence) artifacts.push_back({staged.frames, targets.frames});
  artifacts.push_back({staged.metadata, targets.metadata});
  return artifacts;
}

}  // namespace

Result<model::ExportResult> run_export(const model::ExportRequest& request, const state::CancelFlag& cancel,
                                       const ExportProgress& progress, const ExportEnvironment& environment) {
  if (auto canvas = limits::validate_canvas(request.canvas); !canvas) return fail(std::move(canvas.error()));
  const std::vector<const model::FrameInfo*> frames = analysis::collect_included_frames(request.frames);
  auto layout = limits::validate_sheet_layout(frames.size(), request.canvas, request.sheet, request.exportSheet);
  if (!layout) return fail(std::move(layout.error()));
  if (!request.exportSequence && !request.exportSheet) {
    return fail(new_app_error(ErrorCode::invalid_input, kChooseFormatsMessage));
  }
  auto name = limits::validate_export_name(request.baseName);
  if (!name) return fail(std::move(name.error()));
  auto destination = prepare_destination(request.destinationPath);
  if (!destination) return fail(std::move(destination.error()));
  const ExportOutputPaths targets = export_output_paths(*destination, *name);
  if (auto checked = check_targets(targets, request); !checked) return fail(std::move(checked.error()));
  auto accounting = account_export(frames, request, *layout);
  if (!accounting) return fail(std::move(accounting.error()));
  if (auto space = check_free_space(*destination, accounting->staging_estimate, environment.free_space); !space) {
    return fail(std::move(space.error()));
  }
  if (auto live = check_export_cancel(cancel); !live) return fail(std::move(live.error()));

  auto staging_path = create_staging_directory(*destination);
  if (!staging_path) return fail(std::move(staging_path.error()));
  StagingFolder staging(*staging_path, *environment.file_ops);
  const ExportOutputPaths staged = export_output_paths(*staging_path, *name);
  const StagedWork work{request, frames,   *layout, *accounting, staged,
                        cancel,  progress, environment.parallel};
  if (auto written = write_staged_outputs(work); !written) return fail(staging.fail(std::move(written.error())));

  // From here the install owns the staging folder and removes it on every outcome.
  std::vector<StagedArtifact> artifacts = artifacts_of(staged, targets, request);
  staging.release();
  if (auto installed =
          install_staged_outputs(std::move(artifacts), *staging_path, request.overwrite, *environment.file_ops);
      !installed) {
    return fail(std::move(installed.error()));
  }

  model::ExportResult result;
  result.metadataPath = text::lossy_path_text(targets.metadata);
  if (request.exportSheet) result.sheetPath = text::lossy_path_text(targets.sheet);
  if (request.exportSequence) result.framesDirectory = text::lossy_path_text(targets.frames);
  result.layout = *layout;
  result.frameCount = frames.size();
  return result;
}

}  // namespace velloquin::export_
