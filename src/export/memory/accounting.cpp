/*
 * Works out, before an export stages its output, how much memory and disk it will need, and
 * refuses it if either is too much. account_export gathers the frame sizes first, then the canvas
 * and sheet bytes, then the memory total, and last the staging estimate, which reads the byte
 * counts stored before it. That estimate is what check_free_space later weighs against the
 * destination's volume. account_staging_space measures real files instead, by walking a path. Sums
 * go through checked arithmetic, so an overflow comes back as an error rather than as a small
 * number that would pass a limit.
 */
#include "export/memory/accounting.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "analysis/frame_number.hpp"
#include "export/export_messages.hpp"
#include "export/tree_walk.hpp"
#include "image_decode/validated_image.hpp"
#include "limits/checked_arithmetic.hpp"
#include "platform/disk_space.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "workspace/verify.hpp"

namespace velloquin::export_ {
namespace {

using limits::checked_add;
using limits::checked_mul;

// Frame sizes read ahead of the one next in order, per worker.
constexpr std::size_t kSizesInFlightPerWorker = 8;

// A product of two sides above this is refused as an allocation that could not be made.
constexpr std::uint64_t kMaxPixelProduct = (std::uint64_t{1} << 62) - 1;
constexpr std::uint64_t kImageOverhead = 65'536;
// Charged for each frame even when no frame PNGs are written.
constexpr std::uint64_t kFrameOverhead = 1'024;
constexpr std::uint64_t kExportOverhead = 65'536;
// The least room left over beyond the estimate; it outweighs the tenth for estimates below 640
// MiB.
constexpr std::uint64_t kFreeSpaceMargin = 67'108'864;

AppError allocation_overflow() { return new_app_error(ErrorCode::export_failed, kAllocationOverflowMessage); }
AppError estimate_overflow() { return new_app_error(ErrorCode::export_failed, kStagingEstimateOverflowMessage); }

// width × height × 4, or nothing when the product passes the allocation bound.
std::optional<std::uint64_t> rgba_bytes(std::uint32_t width, std::uint32_t height) {
  // Widening one side first makes this a 64-bit product, which two 32-bit sides cannot overflow.
  const std::uint64_t pixels = std::uint64_t{width} * height;
  // The bound is the largest count whose fourfold still fits in 64 bits, so the multiplication
  // below cannot wrap.
  if (pixels > kMaxPixelProduct) return std::nullopt;
  return pixels * 4;
}

// raw + raw / 16 + 64 KiB: one staged PNG at worst.
std::optional<std::uint64_t> staged_image_bytes(std::uint64_t raw) {
  // For a 1000 x 1000 image, raw is 4,000,000, the sixteenth adds 250,000, and the fixed part
  // brings it to 4,315,536.
  auto with_sixteenth = checked_add(raw, raw / 16);
  if (!with_sixteenth) return std::nullopt;
  return checked_add(*with_sixteenth, kImageOverhead);
}

// The frames' headers are read on several threads, but taken in frame order, so the error answered is
// the first frame's that fails, as when they are read one after another; nothing is written either way.
Result<std::uint64_t> largest_frame_bytes(std::span<const model::FrameInfo* const> frames,
                                          std::vector<FrameSize>& sizes, platform::ParallelLimits limits) {
  std::uint64_t largest = 0;
  sizes.reserve(frames.size());
  // May run on several threads at once, so it only reads shared data and hands its result back;
  // the running maximum and the list are touched in take alone.
  auto inspect = [&](std::size_t i) -> Result<FrameSize> {
    const model::FrameInfo& frame = *frames[i];
    auto canonical = workspace::verify_managed_frame(frame.path);
    if (!canonical) return fail(std::move(canonical.error()));
    // Opens the path that verification returned, not the one in the request's frame record.
    auto info = image_decode::inspect_validated_image(
        *canonical, ErrorCode::export_failed,
        fmt::format(fmt::runtime(kInspectFrameTemplate), analysis::one_based_frame_number(frame.index)));
    if (!info) return fail(std::move(info.error()));
    return FrameSize{info->size.width, info->size.height, info->decode_bytes};
  };
  // Relies on being called for one frame at a time, in order: nothing locks largest or sizes, and
  // sizes[i] must describe frames[i].
  auto take = [&](std::size_t, FrameSize&& size) -> Status {
    auto bytes = rgba_bytes(size.width, size.height);
    if (!bytes) return fail(allocation_overflow());
    largest = std::max(largest, *bytes);
    sizes.push_back(size);
    return {};
  };
  // A frame's size is a few bytes: many may wait for their turn, so that workers seldom wait for the
  // one frame whose header is slow to read.
  limits.in_flight =
      std::max<std::size_t>(limits.in_flight, kSizesInFlightPerWorker * platform::worker_count(limits));
  if (auto read = platform::run_in_order<FrameSize, AppError>(frames.size(), limits, inspect, take); !read) {
    return fail(std::move(read.error()));
  }
  return largest;
}

// Needs canvas_bytes and sheet_bytes already filled in. Ten frames on a 1000 x 1000 canvas without
// a sheet give 10 x 4,315,536 + 10 x 1,024 + 65,536 = 43,231,136.
Result<std::uint64_t> staging_estimate(std::uint64_t count, const ExportAccounting& sizes,
                                       const model::ExportRequest& request) {
  std::uint64_t frame_part = 0;
  if (request.exportSequence) {
    auto per_frame = staged_image_bytes(sizes.canvas_bytes);
    // An empty per_frame carries through, so one test covers both overflows.
    auto all = per_frame ? checked_mul(count, *per_frame) : std::nullopt;
    if (!all) return fail(estimate_overflow());
    frame_part = *all;
  }
  std::uint64_t sheet_part = 0;
  if (request.exportSheet) {
    auto sheet = staged_image_bytes(sizes.sheet_bytes);
    if (!sheet) return fail(estimate_overflow());
    sheet_part = *sheet;
  }
  auto per_frame_overhead = checked_mul(count, kFrameOverhead);
  auto images = checked_add(frame_part, sheet_part);
  auto with_frames = images && per_frame_overhead ? checked_add(*images, *per_frame_overhead) : std::nullopt;
  auto total = with_frames ? checked_add(*with_frames, kExportOverhead) : std::nullopt;
  if (!total) return fail(estimate_overflow());
  return *total;
}

}  // namespace

Result<ExportAccounting> account_export(std::span<const model::FrameInfo* const> frames,
                                        const model::ExportRequest& request, const model::SheetLayout& layout,
                                        platform::ParallelLimits limits) {
  ExportAccounting accounting;
  // On failure the list may hold only the first frames; it is dropped with the rest of the
  // accounting.
  auto largest = largest_frame_bytes(frames, accounting.frames, limits);
  if (!largest) return fail(std::move(largest.error()));
  accounting.largest_frame_bytes = *largest;

  // Checked whatever is exported, since the memory sum counts the canvas even without a frame
  // sequence.
  auto canvas = rgba_bytes(request.canvas.width, request.canvas.height);
  if (!canvas) return fail(allocation_overflow());
  accounting.canvas_bytes = *canvas;
  // Without a sheet the layout is not read and sheet_bytes stays 0, which keeps the sum below
  // valid.
  if (request.exportSheet) {
    auto sheet = rgba_bytes(layout.width, layout.height);
    if (!sheet) return fail(allocation_overflow());
    accounting.sheet_bytes = *sheet;
  }

  // With 4096 x 4096 frames and canvas, each 64 MiB, this is 384 MiB + 256 MiB = 640 MiB before
  // any sheet.
  auto frames_part = checked_mul(std::uint64_t{6}, accounting.largest_frame_bytes);
  auto canvases_part = checked_mul(std::uint64_t{4}, accounting.canvas_bytes);
  auto images = frames_part && canvases_part ? checked_add(*frames_part, *canvases_part) : std::nullopt;
  auto accounted = images ? checked_add(*images, accounting.sheet_bytes) : std::nullopt;
  if (!accounted) return fail(allocation_overflow());
  accounting.accounted_bytes = *accounted;
  // A total exactly at the limit is accepted.
  if (accounting.accounted_bytes > kWorkingMemoryLimit) {
    return fail(app_error_with_detail_string(
        ErrorCode::export_failed, kWorkingMemoryMessage,
        fmt::format("accounted_bytes={}; limit={}", accounting.accounted_bytes, kWorkingMemoryLimit)));
  }

  auto estimate = staging_estimate(frames.size(), accounting, request);
  if (!estimate) return fail(std::move(estimate.error()));
  accounting.staging_estimate = *estimate;
  return accounting;
}

// Passes no limits, so the headers are read with the default single worker.
Result<std::uint64_t> account_export_memory(std::span<const model::FrameInfo* const> frames,
                                            const model::ExportRequest& request, const model::SheetLayout& layout) {
  auto accounting = account_export(frames, request, layout);
  if (!accounting) return fail(std::move(accounting.error()));
  return accounting->staging_estimate;
}

// Built on the first call and kept until the program ends, so the reference can serve as a default
// argument.
const FreeSpaceQuery& default_free_space_query() {
  static const FreeSpaceQuery query = platform::available_disk_space;
  return query;
}

Status check_free_space(const std::filesystem::path& folder, std::uint64_t estimate, const FreeSpaceQuery& query) {
  // An estimate of 100,000,000 takes the fixed margin and requires 167,108,864; one of
  // 1,000,000,000 takes the tenth and requires 1,100,000,000.
  auto required = checked_add(estimate, std::max(estimate / 10, kFreeSpaceMargin));
  if (!required) return fail(new_app_error(ErrorCode::export_failed, kRequiredSpaceOverflowMessage));
  auto available = query(folder);
  if (!available) return {};
  // Free space equal to the requirement is enough.
  if (*available < *required) {
    return fail(app_error_with_detail_string(ErrorCode::export_failed, kNotEnoughSpaceMessage,
                                             fmt::format("required={}; estimate={}", *required, estimate)));
  }
  return {};
}

// Adds up file sizes as the walk reports them, not disk blocks; folders themselves count nothing,
// so an empty one gives 0.
Result<std::uint64_t> account_staging_space(const std::filesystem::path& path) {
  std::uint64_t total = 0;
  const TreeVisitor visitor{
      .enter_folder = [](const std::filesystem::path&) -> Status { return {}; },
      .leave_folder = [](const std::filesystem::path&) -> Status { return {}; },
      .file = [&](const std::filesystem::path&, const std::filesystem::path&,
                  const platform::FileStatus& status) -> Status {
        auto sum = checked_add(total, status.size);
        if (!sum) return fail(new_app_error(ErrorCode::export_failed, kStagingSpaceOverflowMessage));
        total = *sum;
        return {};
      },
  };
  if (auto walked = walk_tree(path, visitor); !walked) return fail(std::move(walked.error()));
  return total;
}

}  // namespace velloquin::export_
