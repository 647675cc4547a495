/*
 * Shrinks or enlarges a decoded image to fit the thumbnail box. The size calculation is shared by
 * the in-memory variant and by the one that goes from source file to PNG. The latter decodes,
 * reduces and only then writes, so a failure or a give-up in the earlier steps leaves no output
 * behind.
 */
#include "media/thumbnail.hpp"

#include <algorithm>
#include <cmath>

#include "image_decode/box_reduce.hpp"
#include "image_decode/codec_types.hpp"
#include "image_decode/validated_image.hpp"

namespace velloquin::media {
namespace {

constexpr std::string_view kDecodeFailed = "An image could not be decoded.";
constexpr std::string_view kWriteFailed = "A thumbnail could not be created.";

// The lower bound matters for extreme shapes: 10000 x 10 has the factor 0.024, so its height of
// 0.24 rounds to 0 and is raised to 1.
std::uint32_t scaled_side(std::uint32_t side, double factor) {
  const double value = std::round(static_cast<double>(side) * factor);
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(value));
}

}  // namespace

// The smaller factor wins so that both sides fit: 1920 x 1080 gives min(0.125, 0.167) = 0.125,
// hence 240 x 135. A zero side is answered first, as it would be a divisor.
ThumbnailSize thumbnail_size(std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return ThumbnailSize{1, 1};
  const double factor = std::min(static_cast<double>(kThumbnailBoxWidth) / width,
                                 static_cast<double>(kThumbnailBoxHeight) / height);
  return ThumbnailSize{scaled_side(width, factor), scaled_side(height, factor)};
}

image_decode::DecodedImage make_thumbnail_image(const image_decode::DecodedImage& image) {
  const ThumbnailSize size = thumbnail_size(image.width, image.height);
  return image_decode::reduce_box(image, size.width, size.height);
}

Result<image_decode::ValidatedSize> make_thumbnail(const std::filesystem::path& source,
                                                   const platform::DirectoryHandle& folder,
                                                   const std::filesystem::path& name,
                                                   const std::function<bool()>& give_up) {
  image_decode::DecodeLimits limits;
  limits.give_up = give_up;
  auto decoded =
      image_decode::decode_validated_image(source, ErrorCode::unsupported_media, kDecodeFailed, {}, limits);
  if (!decoded) return fail(std::move(decoded.error()));
  // The guard refuses a decode of any other size than the header's.
  const image_decode::ValidatedSize source_size{decoded->width, decoded->height};
  const ThumbnailSize size = thumbnail_size(decoded->width, decoded->height);
  // The full-size pixels are dropped right after this step, before encoding; the size to answer
  // was copied beforehand because the decoded image is emptied.
  std::optional<image_decode::DecodedImage> reduced =
      image_decode::reduce_box_unless_given_up(*decoded, size.width, size.height, give_up);
  *decoded = image_decode::DecodedImage{};
  // No image means that give_up answered true during the reduction; the caller sees a failed
  // decode, told apart by its detail.
  if (!reduced) {
    return fail(app_error_with_detail_string(ErrorCode::unsupported_media, kDecodeFailed,
                                             std::string(image_decode::kDecodeGivenUpDetail)));
  }
  auto written = image_encode::write_png_file_at(folder, name, *reduced, kWorkspaceCompression);
  if (!written)
    return fail(app_error_with_detail_string(ErrorCode::internal, kWriteFailed, std::move(written.error())));
  return source_size;
}

}  // namespace velloquin::media
