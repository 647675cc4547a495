#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>

// How many images per-image work over many cores may hold at once.
namespace velloquin::media {

// The working memory of one image while it is decoded, thumbnailed and written, judged from its first
// bytes: what its decode holds (image_decode/decode_footprint.hpp) and twice its decoded samples for
// the PNG writer (the filtered rows and the deflated stream). An image whose size those bytes do not tell,
// or that cannot be read, or that is not a regular file (which is never read), counts as the largest
// one the decoder accepts.
std::uint64_t image_working_bytes(const std::filesystem::path& path);

// How many of `paths` may be in flight at once so that their working memory stays within
// `budget_bytes`, judged by the largest of them, from 1 up to twice `workers`.
std::size_t images_in_flight(std::span<const std::filesystem::path> paths, std::uint64_t budget_bytes,
                             std::size_t workers);

// What one import or frame listing may hold in decoded images at once.
inline constexpr std::uint64_t kImageWorkBudgetBytes = 512ull * 1024 * 1024;

}  // namespace velloquin::media
