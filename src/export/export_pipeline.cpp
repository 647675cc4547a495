/*
 * Runs one export from request to installed files. run_export validates the request, resolves the
 * destination, accounts for memory and space, and reserves its share of the pixel budget before
 * creating a staging folder. write_staged_outputs fills that folder: an optional bounds pre-pass
 * feeds the composition, whose rows a sheet writer encodes meanwhile and whose entries become the
 * metadata. The install then brings the outputs to their targets. Errors travel back as results,
 * and the first one in step order is the answer, so a new check belongs where callers expect its
 * error.
 */
#include "export/export_pipeline.hpp"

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
#include "export/install/leftover_recovery.hpp"
#include "export/install/staged_install.hpp"
#include "export/install/staging.hpp"
#include "export/kept_frames.hpp"
#include "export/memory/export_memory.hpp"
#include "export/memory/export_memory_plan.hpp"
#include "export/output_files.hpp"
#include "export/sheet_png.hpp"
#include "export/sheet_rows.hpp"
#include "limits/canvas.hpp"
#include "limits/file_name.hpp"
#include "limits/sheet_layout.hpp"
#include "model/metadata/export_metadata_json.hpp"
#include "pixel_memory/pixel_buffer_pool.hpp"
#include "platform/canonical_path.hpp"
#include "platform/directories.hpp"
#include "platform/directory_handle.hpp"
#include "platform/write_file.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kChooseFormatsMessage = "Choose PNG frames, a sprite sheet, or both.";
constexpr std::string_view kDestinationInaccessibleMessage = "The export folder could not be accessed.";
constexpr std::string_view kStagedFramesMessage = "The staged frame directory could not be created.";
constexpr std::string_view kMetadataSyncMessage = "Export metadata could not be synchronized.";
constexpr std::string_view kDestinationMovedText =
    "the export folder was moved or replaced during the export";

// The export folder D, by its canonical path and held open: everything later in the export is done
// relative to this descriptor.
struct Destination {
  // The path serves to build the target paths and to query free space, while lookups and writes go
  // through the handle; still_at_path is asked before the install whether the two still agree.
  fs::path path;
  platform::DirectoryHandle folder;
};

AppError destination_inaccessible(const error::IoError& failure) {
  return app_error_with_detail_string(ErrorCode::access_denied, kDestinationInaccessibleMessage,
                                      failure.display());
}

// Step 6: the destination with its missing parents (an empty path has nothing to create, and then fails
// to canonicalise), as the system's final path.
Result<Destination> prepare_destination(const std::string& destination) {
  if (!destination.empty()) {
    if (auto made = platform::create_directories(destination); !made) {
      return fail(filesystem_error(std::move(made.error())));
    }
  }
  auto canonical = platform::canonicalize(destination);
  if (!canonical) return fail(destination_inaccessible(canonical.error()));
  // Opened by the canonical path, so that the handle and the target paths start from the same
  // resolved folder, whatever links the requested path went through.
  auto folder = platform::DirectoryHandle::open(*canonical);
  if (!folder) return fail(destination_inaccessible(folder.error()));
  return Destination{std::move(*canonical), std::move(*folder)};
}

// Step 8: only the targets of the formats exported are looked at.
Status check_targets(const platform::DirectoryHandle& folder, const ExportOutputPaths& targets,
                     const model::ExportRequest& request) {
  // The metadata is written whatever the formats, so its target is checked unconditionally, and it
  // goes first: with overwrite off and both N.json and N.png present, the answer is about N.json.
  // Just the file name is passed, because the lookup is relative to the open folder.
  if (auto checked = check_existing_target(folder, targets.metadata.filename(), request.overwrite);
      !checked) {
    return checked;
  }
  if (request.exportSheet) {
    if (auto checked = check_existing_target(folder, targets.sheet.filename(), request.overwrite); !checked) {
      return checked;
    }
  }
  if (request.exportSequence) {
    if (auto checked = check_existing_target(folder, targets.frames.filename(), request.overwrite);
        !checked) {
      return checked;
    }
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

// Bundles what the staged steps share. Apart from the worker limits it holds references and views
// into run_export's locals and arguments, so it must not outlive that call. run_export fills it by
// position: reordering the fields means reordering that initialiser.
struct StagedWork {
  const model::ExportRequest& request;
  std::span<const model::FrameInfo* const> frames;
  const model::SheetLayout& layout;
  const ExportAccounting& accounting;
  const StagingDirectory& staging;
  const ExportOutputPaths& staged;
  const state::CancelFlag& cancel;
  const ExportProgress& progress;
  platform::ParallelLimits parallel;
  ExportMemory& memory;
};

// Step 13's folder, made and held open.
Result<platform::DirectoryHandle> make_staged_frames(const platform::DirectoryHandle& staging,
                                                     const fs::path& name) {
  const auto failed = [](const error::IoError& failure) {
    return fail(
        app_error_with_detail_string(ErrorCode::export_failed, kStagedFramesMessage, failure.display()));
  };
  // Created and then opened relative to the staging handle, so that composed frames can be written
  // through a handle of their own; both failures give the same message, with the system's text as
  // detail.
  if (auto made = staging.create_directory(name); !made) return failed(made.error());
  auto opened = staging.open_directory(name);
  if (!opened) return failed(opened.error());
  return std::move(*opened);
}

// Step 18's file, written and flushed.
Status write_staged_metadata(const platform::DirectoryHandle& staging, const fs::path& name,
                             std::string_view text) {
  auto written = platform::write_file_at(staging, name, text, {.sync = true});
  if (written) return {};
  if (written.error().flushing) {
    return fail(app_error_with_detail_string(ErrorCode::export_failed, kMetadataSyncMessage,
                                             written.error().error.display()));
  }
  return fail(filesystem_error(std::move(written.error().error)));
}

// Steps 13 to 19: everything written goes into the staging folder.
Status write_staged_outputs(const StagedWork& work) {
  // Each frame's large buffers are those of the frames before it, within the working-memory limit.
  const pixel_memory::PixelBufferReuse reuse(kWorkingMemoryLimit);
  const model::ExportRequest& request = work.request;
  const platform::DirectoryHandle& staging = work.staging.folder;
  // Lives at function scope because the composition keeps a pointer to it; without PNG frames it
  // stays default-constructed and that pointer is null.
  platform::DirectoryHandle staged_frames;
  if (request.exportSequence) {
    auto made = make_staged_frames(staging, work.staged.frames.filename());
    if (!made) return fail(std::move(made.error()));
    staged_frames = std::move(*made);
  }

  pixel_memory::PixelMemoryBudget& budget = work.memory.budget();
  // Holds frames from the pre-pass for the composition to use again. The resize below is handed
  // drop_all, so that they can be given up when the larger base needs their room.
  KeptFrames kept(budget, work.frames.size());
  std::optional<model::BoundsAnalysisResult> plan;
  if (request.bounds.enabled) {
    FrameGate gate(budget, work.cancel);
    auto planned = run_bounds_prepass(work.frames, request, work.cancel,
                                      measure_limits_of(work.accounting, work.parallel),
                                      {.gate = &gate, .sizes = work.accounting.frames, .kept = &kept});
    if (!planned) return fail(std::move(planned.error()));
    plan = std::move(*planned);
  }

  const SheetPlan sheet_plan =
      plan_sheet(request, work.layout, work.frames.size(), work.accounting, work.parallel);
  FrameGate gate(budget, work.cancel);
  // `sheet` and `sheet_writer` are left unset here, as they depend on whether the writer starts.
  // composition_slot is asked before that, but with the bounds plan already in place, since the
  // crop affects how large a frame gets.
  Composition composition{
      .frames = work.frames,
      .request = &request,
      .layout = &work.layout,
      .plan = plan ? &*plan : nullptr,
      .staged_frames = request.exportSequence ? &staged_frames : nullptr,
      .gate = &gate,
      .sizes = work.accounting.frames,
      .kept = &kept,
  };
  // The composition's base: its sheet and the slot of its largest frame, which the crop may make larger
  // than the pre-pass's.
  if (auto grown = work.memory.resize(sheet_plan.bytes + composition_slot(composition), work.cancel,
                                      [&] { kept.drop_all(); });
      !grown) {
    return grown;
  }

  // The sheet is encoded and written while the frames are still being composed, a row of cells at a time.
  std::optional<SheetRows> sheet;
  // Declared after `sheet` so that it is destroyed first: the writer's callbacks reach into the
  // sheet, and an early return must not leave them with a dead one.
  std::unique_ptr<SheetPngWriter> sheet_writer;
  std::optional<AppError> sheet_failure;
  if (request.exportSheet) {
    sheet.emplace(sheet_plan.shape, sheet_plan.strips);
    image_encode::PngRows rows{work.layout.width, work.layout.height,
                               [&sheet](std::uint32_t y) { return sheet->row(y); }};
    // Two callbacks link writer and sheet: one fetches row y for encoding, the other reports rows
    // as written, which lets the sheet free them for rows of cells still to come.
    auto started = SheetPngWriter::start(staging, work.staged.sheet.filename(), std::move(rows),
                                         sheet_plan.writer_limits,
                                         [&sheet](std::uint32_t y) { sheet->rows_written(y); });
    // A sheet that cannot be written is answered after the frames, where its step comes.
    if (started) {
      sheet_writer = std::move(*started);
    } else {
      sheet_failure = std::move(started.error());
    }
  }
  // Without a writer nothing frees the sheet's rows: the frames are placed nowhere.
  composition.sheet = sheet_writer ? &*sheet : nullptr;
  composition.sheet_writer = sheet_writer.get();

  // Frames are composed even when the sheet's writer failed to start, so an error in a frame, or a
  // cancellation, is answered ahead of the sheet's. The entries returned are the metadata's
  // per-frame records.
  auto entries = compose_frames(composition, work.cancel, work.progress,
                                compose_limits_of(work.accounting, work.parallel, request));
  if (!entries) return fail(std::move(entries.error()));

  if (sheet_failure) return fail(std::move(*sheet_failure));
  if (sheet_writer) {
    if (auto written = sheet_writer->finish(); !written) return written;
    // The writer goes before the sheet it reads from; dropping both here frees the sheet's rows
    // before the metadata is built.
    sheet_writer.reset();
    sheet.reset();
  }

  // Built last because the per-frame entries exist only once the composition is over; they are
  // moved out, so `entries` is spent after this.
  const std::string text =
      model::serialize_export_metadata(metadata_document(request, work.layout, plan, std::move(*entries)));
  if (auto written = write_staged_metadata(staging, work.staged.metadata.filename(), text); !written)
    return written;

  // The last point where cancelling still ends the export: the install is given no cancel flag, so
  // once begun it runs to its own end.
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
  // This check and those of layout, formats and name come before prepare_destination, so a request
  // they refuse creates no folder.
  if (auto canvas = limits::validate_canvas(request.canvas); !canvas) return fail(std::move(canvas.error()));
  // Holds pointers into request.frames, so the request must stay alive and unchanged until the
  // export is over.
  const std::vector<const model::FrameInfo*> frames = analysis::collect_included_frames(request.frames);
  // Laid out even when no sheet is exported, since the metadata and the result carry the layout
  // too; the last argument tells the check which case it is.
  auto layout =
      limits::validate_sheet_layout(frames.size(), request.canvas, request.sheet, request.exportSheet);
  if (!layout) return fail(std::move(layout.error()));
  if (!request.exportSequence && !request.exportSheet) {
    return fail(new_app_error(ErrorCode::invalid_input, kChooseFormatsMessage));
  }
  auto name = limits::validate_export_name(request.baseName);
  if (!name) return fail(std::move(name.error()));
  auto destination = prepare_destination(request.destinationPath);
  if (!destination) return fail(std::move(destination.error()));
  const ExportOutputPaths targets = export_output_paths(destination->path, *name);
  // What a killed install left is put right first: the targets are then checked as they truly stand.
  recover_install_leftovers(destination->folder);
  if (auto checked = check_targets(destination->folder, targets, request); !checked) {
    return fail(std::move(checked.error()));
  }
  // Headers are small reads: a frame each on as many threads as the frames' own work may use. The buffers
  // they are read into are those the frames' reads take again.
  const pixel_memory::PixelBufferReuse reuse(kWorkingMemoryLimit);
  auto accounting = account_export(frames, request, *layout, {.workers = environment.parallel.workers});
  if (!accounting) return fail(std::move(accounting.error()));
  if (auto space = check_free_space(destination->path, accounting->staging_estimate, environment.free_space);
      !space) {
    return fail(std::move(space.error()));
  }
  if (auto live = check_export_cancel(cancel); !live) return fail(std::move(live.error()));
  pixel_memory::PixelMemoryBudget& budget =
      environment.budget != nullptr ? *environment.budget : pixel_memory::process_pixel_budget();
  // Must outlive write_staged_outputs, which resizes this reservation once the sheet plan and the
  // crop are known; it is held until run_export returns, through the install.
  auto memory = ExportMemory::reserve(
      opening_bytes(request, *layout, frames.size(), *accounting, environment.parallel), cancel, budget);
  if (!memory) return fail(std::move(memory.error()));

  auto created = create_staging_directory(destination->folder);
  if (!created) return fail(std::move(created.error()));
  const StagingDirectory& staging_directory = *created;
  // Guards the staging folder until release: a failure before that goes through staging.fail, so
  // that the folder's removal and the error are handled together.
  StagingFolder staging(staging_directory, *environment.file_ops);
  // Staged outputs already carry their final names, just in another folder: for a name walk,
  // walk.png in the staging folder is destined for walk.png in the export folder, which lets
  // artifacts_of pair the two sets field by field.
  const ExportOutputPaths staged = export_output_paths(staging_directory.path, *name);
  const StagedWork work{request, frames, *layout,  *accounting,          staging_directory,
                        staged,  cancel, progress, environment.parallel, *memory};
  if (auto written = write_staged_outputs(work); !written)
    return fail(staging.fail(std::move(written.error())));
  // Installing into a folder that was moved away, or replaced, meanwhile would answer paths that
  // name nothing of this export.
  if (!destination->folder.still_at_path()) {
    return fail(staging.fail(app_error_with_detail_string(ErrorCode::export_failed, kInstallFailedMessage,
                                                          std::string(kDestinationMovedText))));
  }

  // From here the install owns the staging folder and removes it on every outcome.
  std::vector<StagedArtifact> artifacts = artifacts_of(staged, targets, request);
  // Released right before the install and not sooner, so the guard still covers the building of
  // the list; holding on longer would give the folder two owners.
  staging.release();
  if (auto installed = install_staged_outputs(std::move(artifacts), staging_directory, request.overwrite,
                                              *environment.file_ops);
      !installed) {
    return fail(std::move(installed.error()));
  }

  model::ExportResult result;
  // The result names the targets, not the staged files. The sheet and frame paths are set just for
  // the formats exported and otherwise keep their defaults.
  result.metadataPath = text::lossy_path_text(targets.metadata);
  if (request.exportSheet) result.sheetPath = text::lossy_path_text(targets.sheet);
  if (request.exportSequence) result.framesDirectory = text::lossy_path_text(targets.frames);
  result.layout = *layout;
  result.frameCount = frames.size();
  return result;
}

}  // namespace velloquin::export_
