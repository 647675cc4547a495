/*
 * Adapts the platform's opener and the application's image decoder to the tables of callbacks the
 * framework expects. Both tables hold lambdas without captures, so they share no state between
 * calls. Opener statuses and decoder results pass through small converters that reduce a
 * structured error to plain text, and a decoded image becomes 8-bit RGBA on the way out.
 */
#include "lib/platform_services.hpp"

#include <filesystem>
#include <span>
#include <vector>

#include "image_decode/decoded_image.hpp"
#include "image_decode/validated_image.hpp"
#include "limits/frame_size.hpp"
#include "platform/process/system_opener.hpp"

namespace velloquin::lib {
namespace {

// A default-made result stands for success; a failure keeps only the displayed text of the error.
framework::OpenerResult opener_result(platform::IoStatus status) {
  if (!status) return std::unexpected(status.error().display());
  return {};
}

// An error's detail, when present, follows its message after one blank: message "A." with detail
// "b" gives "A. b". The error branch has to return first, since the decoded value may be taken out
// only when there is one.
std::expected<framework::ImageResource, std::string> resource_of(Result<image_decode::DecodedImage> decoded) {
  if (!decoded) {
    const AppError& error = decoded.error();
    return std::unexpected(error.detail ? error.message + " " + *error.detail : error.message);
  }
  // Converting first gives the resource one pixel layout, whatever form the decoder produced.
  image_decode::RgbaImage image = image_decode::to_rgba8(std::move(*decoded));
  // The framework keeps its resources in plain vectors.
  return framework::ImageResource{image.width, image.height,
                                  std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.end())};
}

constexpr const char* kUnreadableImage = "The image could not be read.";

}  // namespace

framework::OpenerBackend system_opener_backend() {
  return framework::OpenerBackend{
      .open = [](const std::string& target) { return opener_result(platform::open_with_system_handler(target)); },
      .reveal = [](const std::string& path) { return opener_result(platform::reveal_in_file_manager(path)); },
  };
}

framework::web::ImageDecoding application_image_decoding() {
  return framework::web::ImageDecoding{
      .size_allowed = [](std::uint64_t width, std::uint64_t height) {
        // The lower bounds are tested here because frame_size_exceeds_limits checks upper bounds
        // only and would let 0 × 5 pass. 10,000 × 10,000 is exactly 100,000,000 pixels and is
        // allowed; 10,001 × 10,000 is not.
        return width >= 1 && height >= 1 && !limits::frame_size_exceeds_limits(width, height);
      },
      // Bytes come without a name: their signature says which decoder reads them.
      .from_bytes =
          [](std::span<const std::uint8_t> bytes) {
            return resource_of(image_decode::decode_encoded_image(bytes, std::nullopt, ErrorCode::invalid_input,
                                                                  kUnreadableImage));
          },
      .from_path =
          [](const std::string& path) {
            // A file of the user's, read through a link.
            return resource_of(image_decode::decode_validated_image(
                std::filesystem::path(path), ErrorCode::invalid_input, kUnreadableImage, {}, {},
                image_decode::ImageLinks::follow));
          },
  };
}

}  // namespace velloquin::lib
