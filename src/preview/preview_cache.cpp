#include "preview/preview_cache.hpp"

#include <algorithm>
#include <system_error>

#include "error/filesystem_error.hpp"
#include "image_decode/validated_image.hpp"
#include "platform/file_metadata.hpp"
#include "platform/path_compare.hpp"

namespace velloquin::preview {

std::optional<PreviewCacheFile> filter_preview_cache_entry(const std::filesystem::path& folder,
                                                           std::string_view name) {
  std::filesystem::path path = folder / std::filesystem::path(name);
  if (path.extension() != ".png") return std::nullopt;
  auto status = platform::file_status(path, platform::Links::no_follow);
  if (!status) return std::nullopt;
  // The message is never shown: an entry whose header cannot be read is simply left out.
  auto size = image_decode::open_validated_image(path, ErrorCode::internal, "");
  if (!size) return std::nullopt;
  return PreviewCacheFile{std::move(path), status->last_write, std::uint64_t{size->width} * size->height * 4};
}

std::vector<PreviewCacheFile> collect_preview_cache_files(const std::filesystem::path& folder,
                                                          platform::DirectoryReader& listing) {
  std::vector<PreviewCacheFile> files;
  for (;;) {
    auto entry = listing.next();
    // A folder stream that fails to yield an entry yields nothing more; what was read so far counts.
    if (!entry || !*entry) break;
    if (auto file = filter_preview_cache_entry(folder, (*entry)->name)) files.push_back(std::move(*file));
  }
  return files;
}

Status prune_preview_cache(const std::filesystem::path& folder, const std::filesystem::path& keep) {
  auto listing = platform::DirectoryReader::open(folder);
  if (!listing) return fail(filesystem_error(std::move(listing.error())));
  std::vector<PreviewCacheFile> files = collect_preview_cache_files(folder, *listing);
  std::stable_sort(files.begin(), files.end(), [](const PreviewCacheFile& a, const PreviewCacheFile& b) {
    return a.last_write < b.last_write;
  });

  std::size_t count = files.size();
  std::uint64_t total = 0;
  for (const PreviewCacheFile& file : files) total += file.counted_bytes;
  for (const PreviewCacheFile& file : files) {
    if (count < kPreviewCacheFileLimit && total <= kPreviewCacheByteLimit) break;
    if (platform::same_path(file.path, keep)) continue;
    std::error_code ec;
    if (!std::filesystem::remove(file.path, ec) || ec) continue;
    --count;
    total -= std::min(total, file.counted_bytes);
  }
  return {};
}

}  // namespace velloquin::preview
