#include "alpha_resampling/place_frame.hpp"

#include <cstring>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "alpha_resampling/canvas_fit.hpp"
#include "alpha_resampling/premultiply.hpp"
#include "alpha_resampling/triangle_resize.hpp"
#include "limits/frame_size.hpp"
#include "limits/limits.hpp"
#include "processing/color_key.hpp"
#include "processing/transparent_pixels.hpp"

namespace velloquin::alpha_resampling {
namespace {

Status check_side(std::uint32_t value, std::string_view name, std::uint32_t limit) {
  if (value >= 1 && value <= limit) return {};
  return fail(error::new_app_error(ErrorCode::invalid_input,
                                   fmt::format("{} must be between 1 and {}.", name, limit)));
}

Status check_sizes(std::uint32_t width, std::uint32_t height, const model::CanvasSettings& canvas) {
  if (auto s = check_side(width, "Source width", limits::kMaxFrameSide); !s) return s;
  if (auto s = check_side(height, "Source height", limits::kMaxFrameSide); !s) return s;
  if (auto s = check_side(canvas.width, "Canvas width", limits::kMaxCanvasSide); !s) return s;
  return check_side(canvas.height, "Canvas height", limits::kMaxCanvasSide);
}

image_decode::RgbaImage scaled_content(image_decode::RgbaImage&& image, const CanvasFit& fit) {
  if (fit.content_width == image.width && fit.content_height == image.height) {
    // Not resampled, and premultiplying and back gives every pixel of alpha 1 or more exactly again: all
    // that changes is that alpha 0 becomes transparent black.
    processing::clear_transparent_pixels(image);
    return std::move(image);
  }
  Rgba16Image premultiplied = premultiply(std::move(image));
  Rgba16Image resampled = resize_triangle(std::move(premultiplied), fit.content_width, fit.content_height);
  return unpremultiply(std::move(resampled));
}

image_decode::RgbaImage on_canvas(image_decode::RgbaImage&& content, const CanvasFit& fit,
                                  const model::CanvasSettings& canvas) {
  if (content.width == canvas.width && content.height == canvas.height) return std::move(content);
  image_decode::RgbaImage out(canvas.width, canvas.height);
  const std::size_t row_bytes = std::size_t{content.width} * 4;
  for (std::uint32_t y = 0; y < content.height; ++y) {
    std::memcpy(out.pixels.data() + ((std::size_t{fit.offset_y} + y) * canvas.width + fit.offset_x) * 4,
                content.pixels.data() + y * row_bytes, row_bytes);
  }
  return out;
}

}  // namespace

Result<PlacedFrame> place_frame_on_canvas(image_decode::RgbaImage image,
                                          const model::CanvasSettings& canvas) {
  if (auto checked = check_sizes(image.width, image.height, canvas); !checked)
    return fail(std::move(checked.error()));
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }
  const CanvasFit fit = fit_on_canvas(image.width, image.height, canvas);
  image_decode::RgbaImage content = scaled_content(std::move(image), fit);
  PlacedFrame placed;
  placed.canvas = on_canvas(std::move(content), fit, canvas);
  placed.canvas_width = canvas.width;
  placed.canvas_height = canvas.height;
  placed.placement = fit;
  return placed;
}

Result<PlacedFrame> place_frame_on_canvas(image_decode::DecodedImage image,
                                          const model::CanvasSettings& canvas) {
  if (auto checked = check_sizes(image.width, image.height, canvas); !checked)
    return fail(std::move(checked.error()));
  return place_frame_on_canvas(image_decode::to_rgba8(std::move(image)), canvas);
}

}  // namespace velloquin::alpha_resampling
