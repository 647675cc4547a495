/*
 * Reads the colour of one pixel, either from an image already decoded or from a file that is
 * verified and decoded first. The file route ends in the decoded one, and a failure at any step is
 * returned at once. No colour key is applied.
 */
#include "processing/pixel_sampling.hpp"

#include "image_decode/validated_image.hpp"

namespace velloquin::processing {
namespace {

constexpr std::string_view kSampleFailed = "The selected frame could not be sampled.";
constexpr std::string_view kOutside = "The selected point is outside the source frame.";

}  // namespace

Result<image_decode::Rgba8> sample_decoded_pixel(const image_decode::DecodedImage& image, std::uint32_t x,
                                                 std::uint32_t y) {
  // Coordinates start at 0: a frame 100 wide accepts x = 99 and refuses 100, and an empty image
  // refuses every point.
  if (x >= image.width || y >= image.height) return fail(new_app_error(ErrorCode::invalid_input, kOutside));
  return image_decode::pixel_rgba8(image, x, y);
}

Result<image_decode::Rgba8> sample_frame_pixel(std::string_view frame_path, std::uint32_t x, std::uint32_t y,
                                               const FrameVerifier& verify_frame,
                                               const image_decode::OpenedFileCheck& confirm_opened) {
  Result<std::filesystem::path> canonical = verify_frame(frame_path);
  if (!canonical) return fail(std::move(canonical.error()));
  // Decodes the path the verifier returned, not the caller's string. The point is tested only
  // afterwards, because the bounds come from the decoded image.
  auto decoded = image_decode::decode_validated_image(*canonical, ErrorCode::pixel_access_failed,
                                                      kSampleFailed, confirm_opened);
  if (!decoded) return fail(std::move(decoded.error()));
  return sample_decoded_pixel(*decoded, x, y);
}

}  // namespace velloquin::processing
