#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "platform/clock.hpp"
#include "platform/directory_listing.hpp"

// The folder "processed-previews" of a workspace holds rendered previews under names that say everything
// that shaped them, so an identical request is answered from the file. After each new render the folder is
// pruned, oldest first, until it holds fewer than 25 counted files of at most 64 MiB counted size, where a
// file counts its decoded size (width x height x 4), not its size on disk.
namespace velloquin::preview {

inline constexpr std::string_view kPreviewCacheFolderName = "processed-previews";
inline constexpr std::size_t kPreviewCacheFileLimit = 25;  // a folder holds fewer
inline constexpr std::uint64_t kPreviewCacheByteLimit = 67'108'864;

struct PreviewCacheFile {
  std::filesystem::path path;
  platform::UnixTime last_write;
  std::uint64_t counted_bytes = 0;
};

// An entry of the cache folder counts when its name has the extension "png" (those three lower-case
// letters; running renders' temporary files end in ".tmp.png" and count too), its metadata can be read and
// its image header can be read. Any other entry is neither counted nor ever deleted.
std::optional<PreviewCacheFile> filter_preview_cache_entry(const std::filesystem::path& folder,
                                                           std::string_view name);

// Every counting entry of the listing. A listing that fails to yield an entry ends there: a folder stream
// yields nothing more after a failure.
std::vector<PreviewCacheFile> collect_preview_cache_files(const std::filesystem::path& folder,
                                                          platform::DirectoryReader& listing);

// Deletes counted files from the oldest last-write time on, until the folder keeps fewer than 25 of at most
// 64 MiB, never deleting `keep` (the preview just produced, compared component by component) whatever its
// size; a file that cannot be deleted is passed over without counting as gone. Fails only when the folder
// cannot be listed (filesystem_error).
Status prune_preview_cache(const std::filesystem::path& folder, const std::filesystem::path& keep);

}  // namespace velloquin::preview
