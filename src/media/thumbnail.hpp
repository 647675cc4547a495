#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>

#include "error/app_error.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"
#include "image_encode/png_encoder.hpp"
#include "platform/directory_handle.hpp"

namespace velloquin::media {

// The frames and thumbnails written into a workspace are ours to compress: every pixel stays whatever
// the compression, and the fastest costs a fraction of the time.
inline constexpr auto kWorkspaceCompression = image_encode::PngCompression::fastest;

// Thumbnails fit a 240 x 180 box.
inline constexpr std::uint32_t kThumbnailBoxWidth = 240;
inline constexpr std::uint32_t kThumbnailBoxHeight = 180;

struct ThumbnailSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const ThumbnailSize&, const ThumbnailSize&) = default;
};

// f = min(240 / w, 180 / h); each side is round(side * f), halves away from zero, at
// least 1. Small images are enlarged, large ones reduced, the aspect ratio kept.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height);

// The image reduced (or enlarged) to its thumbnail size by box averaging, in its own
// colour type.
image_decode::DecodedImage make_thumbnail_image(const image_decode::DecodedImage& image);

// Decodes `source` through the still-image guard (unsupported_media, "An image could not
// be decoded."), makes its thumbnail and writes it as PNG at the workspace's compression to
// the file `name` of the open `folder`, never through a link there (internal, "A thumbnail
// could not be created.", on a write failure). `give_up` is asked between bands of rows of the
// decode and of the reduction; once it answers true the work ends as a failed decode and nothing
// is written. Answers the source's size, as its header, validated, gave it.
Result<image_decode::ValidatedSize> make_thumbnail(const std::filesystem::path& source,
                                                   const platform::DirectoryHandle& folder,
                                                   const std::filesystem::path& name,
                                                   const std::function<bool()>& give_up = {});

}  // namespace velloquin::media
