#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

#include "error/app_error.hpp"
#include "export/memory/frame_footprint.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/requests/export_request.hpp"
#include "platform/io_result.hpp"
#include "platform/threads/ordered_parallel.hpp"

// Before an export writes anything but its destination folder, it proves that it fits: in memory against
// the 2 GiB working-memory limit, and on disk against the destination's free space with a margin. All sums
// are unsigned 64-bit and never wrap; an overflow is an error of its own.
namespace velloquin::export_ {

// What the accounting found, for the export to size its work by.
struct ExportAccounting {
  // 6 × the largest frame's RGBA bytes + 4 × the canvas bytes + the sheet bytes (0 without a sheet).
  std::uint64_t accounted_bytes = 0;
  std::uint64_t largest_frame_bytes = 0;
  std::uint64_t canvas_bytes = 0;
  std::uint64_t sheet_bytes = 0;
  // The staging-space estimate E:
  //   C × (CB + CB / 16 + 64 KiB)   with PNG frames, else 0
  // + SB + SB / 16 + 64 KiB         with a sheet, else 0
  // + C × 1 KiB + 64 KiB
  std::uint64_t staging_estimate = 0;
  // Each frame as its header gives it, in order: what the export reserves its work by.
  std::vector<FrameSize> frames;
};

// Each frame in order: verify_managed_frame (its error unchanged), then its header through
// open_validated_image (export_failed "Could not inspect frame <index + 1>.", the guard's reason as
// detail); no frame is decoded. Then the sums above: an overflow of the memory sum is export_failed
// "Export allocation accounting overflowed.", a total above 2 GiB "The planned export exceeds Velloquin's
// bounded working-memory limit." with "accounted_bytes=<total>; limit=2147483648", an overflow of the
// estimate "Export staging-space accounting overflowed.". Reads the request's canvas, exportSequence and
// exportSheet. The headers may be read on `limits.workers` threads; the error is still the first frame's.
Result<ExportAccounting> account_export(std::span<const model::FrameInfo* const> frames,
                                        const model::ExportRequest& request, const model::SheetLayout& layout,
                                        platform::ParallelLimits limits = {.workers = 1});

// account_export, answering the staging-space estimate E alone.
Result<std::uint64_t> account_export_memory(std::span<const model::FrameInfo* const> frames,
                                            const model::ExportRequest& request, const model::SheetLayout& layout);

// Bytes available to this user on the volume holding a folder.
using FreeSpaceQuery = std::function<platform::IoResult<std::uint64_t>(const std::filesystem::path& folder)>;
const FreeSpaceQuery& default_free_space_query();

// Required = E + max(E / 10, 64 MiB) (an overflow: export_failed "The export staging-space estimate
// overflowed."); fewer free bytes than that: export_failed "The destination does not have enough free
// space for transactional export." with "required=<Required>; estimate=<E>". A query that fails lets the
// check pass.
Status check_free_space(const std::filesystem::path& folder, std::uint64_t estimate,
                        const FreeSpaceQuery& query = default_free_space_query());

// The bytes of a file, or of every file below a folder (links followed; a link leading back into the
// folder being measured fails with ELOOP rather than counting forever). File-system failures come through
// filesystem_error; an overflowing sum is export_failed "Transaction staging-space accounting overflowed.".
Result<std::uint64_t> account_staging_space(const std::filesystem::path& path);

}  // namespace velloquin::export_
