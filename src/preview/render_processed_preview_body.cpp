#include "preview/render_processed_preview_body.hpp"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "analysis/bounds_plan.hpp"
#include "analysis/bounds_transform.hpp"
#include "error/filesystem_error.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "image_encode/png_writer.hpp"
#include "limits/frame_size.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/directory_handle.hpp"
#include "platform/process/process_id.hpp"
#include "platform/remove_tree.hpp"
#include "platform/rename_path.hpp"
#include "platform/write_file.hpp"
#include "preview/preview_cache.hpp"
#include "preview/preview_file_name.hpp"
#include "preview/preview_generation.hpp"
#include "processing/color_key.hpp"
#include "processing/transparent_pixels.hpp"
#include "text/lossy_utf8.hpp"
#include "workspace/verify.hpp"
#include "workspace/workspace_folders.hpp"

namespace velloquin::preview {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kCachedUnreadable = "A cached processed preview could not be read.";
constexpr std::string_view kSourceUndecodable = "The source frame could not be decoded for preview.";
constexpr std::string_view kNoAnalysis = "Run bounds analysis before rendering a transformed preview.";
constexpr std::string_view kStalePlan = "The bounds preview plan no longer matches the selected source.";
constexpr std::string_view kAbsentFromPlan = "The preview frame is absent from the bounds plan.";
constexpr std::string_view kNotWritten = "The processed preview could not be written.";
constexpr std::string_view kNotFinalized = "The processed preview could not be finalized.";

// Tries at a temporary name before giving up: only leftovers of an earlier process of the same id can
// take one.
constexpr int kTemporaryNameTries = 16;

std::atomic<std::uint64_t> temporary_serial{0};

// Every name below is an entry of the cache folder held open, never a path: what is looked at, written,
// renamed and removed is in that folder, whatever is swapped in at its path meanwhile.
bool entry_exists(const platform::DirectoryHandle& folder, const std::string& name) {
  return folder.status(name).has_value();
}

void remove_quietly(const platform::DirectoryHandle& folder, const std::string& name) {
  (void)platform::remove_tree_at(folder, name);
}

// Removes the temporary file on every way out, unless it was moved into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const platform::DirectoryHandle& folder) : folder_(folder) {}
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!name_.empty()) remove_quietly(folder_, name_);
  }
  void own(std::string name) { name_ = std::move(name); }
  void release() { name_.clear(); }
  const std::string& name() const { return name_; }

 private:
  const platform::DirectoryHandle& folder_;
  std::string name_;
};

// The keyed frame, cut and moved by the analysis when bounds are enabled.
Result<image_decode::RgbaImage> apply_request_bounds(image_decode::RgbaImage&& keyed,
                                                     const model::PreviewProcessingRequest& request) {
  if (!request.bounds.enabled) return std::move(keyed);
  if (!request.analysis) return fail(error::new_app_error(ErrorCode::invalid_bounds, kNoAnalysis));
  const model::BoundsAnalysisResult& result = *request.analysis;
  if (result.sourceRevision != request.sourceRevision ||
      result.algorithmVersion != model::kBoundsAlgorithmVersion) {
    return fail(error::new_app_error(ErrorCode::stale_analysis, kStalePlan));
  }
  const model::FrameBoundsPlan* entry = analysis::find_frame_plan(result, request.frame.index);
  if (entry == nullptr) return fail(error::new_app_error(ErrorCode::metadata_mismatch, kAbsentFromPlan));
  image_decode::RgbaImage keyed_frame = std::move(keyed);
  return analysis::apply_bounds_transform(keyed_frame, *entry, result.sharedCrop);
}

// What a miss holds at its peak, as the process's pixel memory counts it: the frame as decoded (keyed in
// place), the picture that the bounds cut and move out of it when they are on, and the encoder's buffers
// beside the picture. A crop beyond what any frame may be is counted at that most; the transform refuses it.
std::uint64_t miss_bytes(const image_decode::ValidatedImageInfo& frame,
                         const model::PreviewProcessingRequest& request) {
  std::uint32_t width = frame.size.width;
  std::uint32_t height = frame.size.height;
  std::uint64_t picture = 0;
  if (request.bounds.enabled && request.analysis) {
    width = std::min(request.analysis->sharedCrop.width, limits::kMaxFrameSide);
    height = std::min(request.analysis->sharedCrop.height, limits::kMaxFrameSide);
    picture = std::min<std::uint64_t>(std::uint64_t{width} * height, limits::kMaxFramePixels) * 4;
  }
  return frame.decode_bytes + picture + image_encode::png_working_bytes(width, height, 4);
}

// Encodes and writes the picture to a new temporary file of the cache folder.
Status write_temporary(const platform::DirectoryHandle& folder, std::uint64_t generation,
                       const image_decode::RgbaImage& image, TemporaryFile& temporary) {
  auto encoded = image_encode::encode_png(image);
  if (!encoded)
    return fail(error::app_error_with_detail_string(ErrorCode::preview_failed, kNotWritten,
                                                    std::move(encoded.error())));
  for (int attempt = 0;; ++attempt) {
    std::string name = fmt::format(".preview-{}-{}-{}.tmp.png", platform::current_process_id(), generation,
                                   temporary_serial.fetch_add(1, std::memory_order_relaxed));
    // A new file only: anything already at the name, a link included, is EEXIST.
    auto written = platform::write_file_at(folder, name, *encoded, {.create_new = true});
    if (written) {
      temporary.own(std::move(name));
      return {};
    }
    // Only a file of ours may be deleted, so a name that is taken is left alone.
    const bool taken = written.error().error.os_code == EEXIST;
    if (!taken) remove_quietly(folder, name);
    if (!taken || attempt + 1 == kTemporaryNameTries) {
      return fail(error::app_error_with_detail_string(ErrorCode::preview_failed, kNotWritten,
                                                      written.error().error.display()));
    }
  }
}

Status install(const platform::DirectoryHandle& folder, TemporaryFile& temporary,
               const std::string& final_name) {
  // An identical render finished first; the destructor removes ours.
  if (entry_exists(folder, final_name)) return {};
  auto renamed = platform::rename_at(folder, temporary.name(), folder, final_name,
                                     platform::RenameTarget::must_not_exist);
  if (renamed) {
    temporary.release();
    return {};
  }
  remove_quietly(folder, temporary.name());
  temporary.release();
  if (entry_exists(folder, final_name)) return {};
  return fail(error::app_error_with_detail_string(ErrorCode::preview_failed, kNotFinalized,
                                                  renamed.error().display()));
}

}  // namespace

Result<model::PreviewResult> render_processed_preview_body(
    model::PreviewProcessingRequest request, std::shared_ptr<const state::RequestGeneration> generation) {
  const auto current = [&] { return check_preview_generation(generation.get(), request.generationId); };
  if (auto checked = current(); !checked) return fail(std::move(checked.error()));

  auto owned = workspace::owning_workspace_of_frame(fs::path(request.frame.path));
  if (!owned) return fail(std::move(owned.error()));
  // The workspace and its cache folder are opened without following a link: a link in the place of
  // either, to a folder of the user's, is refused here, and nothing is written or pruned through it.
  auto workspace_folder = platform::DirectoryHandle::open(owned->workspace);
  if (!workspace_folder) return fail(filesystem_error(std::move(workspace_folder.error())));
  auto opened = workspace::open_workspace_folder(*workspace_folder, kPreviewCacheFolderName);
  if (!opened) return fail(filesystem_error(std::move(opened.error())));
  const platform::DirectoryHandle& folder = *opened;

  const std::string final_name = preview_file_name(request);
  model::PreviewResult result;
  result.generationId = request.generationId;
  result.path = text::lossy_path_text(folder.path() / final_name);

  auto existing = folder.status(final_name);
  if (existing && existing->kind != platform::FileKind::directory) {
    auto size = read_cached_preview_size(folder, final_name, ErrorCode::preview_failed, kCachedUnreadable);
    if (!size) return fail(std::move(size.error()));
    if (auto checked = current(); !checked) return fail(std::move(checked.error()));
    result.width = size->width;
    result.height = size->height;
    result.cacheHit = true;
    return result;
  }

  // Everything the miss will hold is reserved before anything is decoded, so that previews of large
  // pictures take their turns within the process's pixel memory; the wait ends when a newer preview
  // supersedes this one. The decode is then not admitted on its own.
  auto frame_info = image_decode::inspect_validated_image(
      owned->frame, ErrorCode::preview_failed, kSourceUndecodable, workspace::confirm_opened_managed_frame);
  if (!frame_info) return fail(std::move(frame_info.error()));
  std::optional<pixel_memory::PixelReservation> reservation = pixel_memory::process_pixel_budget().reserve(
      miss_bytes(*frame_info, request),
      [&] { return generation == nullptr || !generation->is_current(request.generationId); });
  if (!reservation) {
    auto checked = current();
    return fail(checked ? error::new_app_error(ErrorCode::cancelled, kPreviewSupersededMessage)
                        : std::move(checked.error()));
  }
  std::optional<pixel_memory::DecodesCovered> covered(std::in_place);
  auto decoded = image_decode::decode_validated_image(
      owned->frame, ErrorCode::preview_failed, kSourceUndecodable, workspace::confirm_opened_managed_frame);
  covered.reset();
  if (!decoded) return fail(std::move(decoded.error()));
  if (auto checked = current(); !checked) return fail(std::move(checked.error()));
  auto keyed = processing::key_frame_to_rgba8(std::move(*decoded), request.processing);
  if (!keyed) return fail(std::move(keyed.error()));
  auto picture = apply_request_bounds(std::move(*keyed), request);
  if (!picture) return fail(std::move(picture.error()));
  processing::clear_transparent_pixels(*picture);
  if (auto checked = current(); !checked) return fail(std::move(checked.error()));

  TemporaryFile temporary(folder);
  if (auto written = write_temporary(folder, request.generationId, *picture, temporary); !written) {
    return fail(std::move(written.error()));
  }
  result.width = picture->width;
  result.height = picture->height;
  *picture = image_decode::RgbaImage();
  if (auto checked = current(); !checked) return fail(std::move(checked.error()));
  if (auto installed = install(folder, temporary, final_name); !installed)
    return fail(std::move(installed.error()));

  if (auto pruned = prune_preview_cache(folder, final_name); !pruned) return fail(std::move(pruned.error()));
  return result;
}

}  // namespace velloquin::preview
