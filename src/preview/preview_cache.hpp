#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/app_error.hpp"
#include "image_decode/header_rules.hpp"
#include "platform/clock.hpp"
#include "platform/directory_handle.hpp"

// The folder "processed-previews" of a workspace holds rendered previews under names that say everything
// that shaped them, so an identical request is answered from the file. After each new render the folder is
// pruned, oldest first, until it holds fewer than 25 counted files of at most 64 MiB counted size, where a
// file counts its decoded size (width x height x 4), not its size on disk.
//
// The folder is worked through a handle opened without following links (see
// workspace/workspace_folders.hpp): what is listed, read and deleted is what that very folder holds, and
// never what a link in its place, or in place of one of its entries, leads to.
namespace velloquin::preview {

inline constexpr std::string_view kPreviewCacheFolderName = "processed-previews";
inline constexpr std::size_t kPreviewCacheFileLimit = 25;  // a folder holds fewer
inline constexpr std::uint64_t kPreviewCacheByteLimit = 67'108'864;

struct PreviewCacheFile {
  std::string name;
  platform::UnixTime last_write;
  std::uint64_t counted_bytes = 0;
};

// The width and height that the header of the file `name` of the open cache folder states, through the
// still-image guard with the caller's code and message: the file is opened without following a link, and
// only when it is the very file the folder holds under that name.
Result<image_decode::ValidatedSize> read_cached_preview_size(const platform::DirectoryHandle& folder,
                                                             std::string_view name, ErrorCode code,
                                                             std::string_view message);

// An entry of the cache folder counts when its name has the extension "png" (those three lower-case
// letters; running renders' temporary files end in ".tmp.png" and count too), its metadata can be read and
// its image header can be read. Any other entry is neither counted nor ever deleted.
std::optional<PreviewCacheFile> filter_preview_cache_entry(const platform::DirectoryHandle& folder,
                                                           std::string_view name);

// Every counting entry among the folder's listed names.
std::vector<PreviewCacheFile> collect_preview_cache_files(const platform::DirectoryHandle& folder,
                                                          std::span<const std::string> names);

// Deletes counted files from the oldest last-write time on, until the folder keeps fewer than 25 of at most
// 64 MiB, never deleting `keep` (the name of the preview just produced) whatever its size; a file that
// cannot be deleted is passed over without counting as gone. Fails only when the folder cannot be listed
// (filesystem_error).
Status prune_preview_cache(const platform::DirectoryHandle& folder, std::string_view keep);

// The same for the folder at `folder`, opened without following a link (a link there fails as a folder
// that cannot be listed), keeping the file at `keep` when it lies in that folder.
Status prune_preview_cache(const std::filesystem::path& folder, const std::filesystem::path& keep);

}  // namespace velloquin::preview
