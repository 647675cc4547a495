#include "preview/preview_cache.hpp"

#include <algorithm>

#include "error/filesystem_error.hpp"
#include "image_decode/validated_image.hpp"
#include "platform/path_compare.hpp"
#include "platform/remove_tree.hpp"

namespace velloquin::preview {
namespace {

constexpr std::string_view kNotTheCachedFile = "The cached preview changed while it was opened.";

}  // namespace

Result<image_decode::ValidatedSize> read_cached_preview_size(const platform::DirectoryHandle& folder,
                                                             std::string_view name, ErrorCode code,
                                                             std::string_view message) {
  const std::string entry(name);
  // The guard opens by path; the file it opened must be the one the folder held open has under the name,
  // so a folder swapped for a link on the way is not read through.
  const auto held_here = [&](const platform::OpenedFile& opened) -> Status {
    auto held = folder.status(entry);
    if (!held || held->device != opened.status.device || held->inode != opened.status.inode) {
      return fail(error::app_error_with_detail(code, message, kNotTheCachedFile));
    }
    return {};
  };
  return image_decode::open_validated_image(folder.path() / entry, code, message, held_here);
}

std::optional<PreviewCacheFile> filter_preview_cache_entry(const platform::DirectoryHandle& folder,
                                                           std::string_view name) {
  if (std::filesystem::path(name).extension() != ".png") return std::nullopt;
  auto status = folder.status(std::string(name));
  if (!status) return std::nullopt;
  // The message is never shown: an entry whose header cannot be read is simply left out.
  auto size = read_cached_preview_size(folder, name, ErrorCode::internal, "");
  if (!size) return std::nullopt;
  return PreviewCacheFile{std::string(name), status->last_write,
                          std::uint64_t{size->width} * size->height * 4};
}

std::vector<PreviewCacheFile> collect_preview_cache_files(const platform::DirectoryHandle& folder,
                                                          std::span<const std::string> names) {
  std::vector<PreviewCacheFile> files;
  for (const std::string& name : names) {
    if (auto file = filter_preview_cache_entry(folder, name)) files.push_back(std::move(*file));
  }
  return files;
}

Status prune_preview_cache(const platform::DirectoryHandle& folder, std::string_view keep) {
  auto names = folder.list();
  if (!names) return fail(filesystem_error(std::move(names.error())));
  std::vector<PreviewCacheFile> files = collect_preview_cache_files(folder, *names);
  std::stable_sort(files.begin(), files.end(), [](const PreviewCacheFile& a, const PreviewCacheFile& b) {
    return a.last_write < b.last_write;
  });

  std::size_t count = files.size();
  std::uint64_t total = 0;
  for (const PreviewCacheFile& file : files) total += file.counted_bytes;
  for (const PreviewCacheFile& file : files) {
    if (count < kPreviewCacheFileLimit && total <= kPreviewCacheByteLimit) break;
    if (file.name == keep) continue;
    // Removed inside the folder held open; a link found there is removed itself, never followed.
    if (!platform::remove_tree_at(folder, file.name)) continue;
    --count;
    total -= std::min(total, file.counted_bytes);
  }
  return {};
}

Status prune_preview_cache(const std::filesystem::path& folder, const std::filesystem::path& keep) {
  auto opened = platform::DirectoryHandle::open(folder);
  if (!opened) return fail(filesystem_error(std::move(opened.error())));
  const bool keep_is_here = platform::same_path(keep.parent_path(), folder);
  return prune_preview_cache(*opened, keep_is_here ? keep.filename().native() : std::string());
}

}  // namespace velloquin::preview
