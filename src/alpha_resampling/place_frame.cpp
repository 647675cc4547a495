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

// The canvas with `write_row(y, row)` writing content row y at its place, and only the canvas around the
// content cleared to transparent black.
template <class WriteRow>
image_decode::RgbaImage canvas_around(const CanvasFit& fit, const model::CanvasSettings& canvas, WriteRow&& write_row) {
  image_decode::RgbaImage out = image_decode::RgbaImage::for_overwrite(canvas.width, canvas.height);
  const std::size_t canvas_row = std::size_t{canvas.width} * 4;
  const std::size_t row_bytes = std::size_t{fit.content_width} * 4;
  const std::size_t left = std::size_t{fit.offset_x} * 4;
  std::uint8_t* pixels = out.pixels.data();
  std::memset(pixels, 0, fit.offset_y * canvas_row);
  for (std::uint32_t y = 0; y < fit.content_height; ++y) {
    std::uint8_t* row = pixels + (std::size_t{fit.offset_y} + y) * canvas_row;
    std::memset(row, 0, left);
    write_row(y, row + left);
    std::memset(row + left + row_bytes, 0, canvas_row - left - row_bytes);
  }
  const std::size_t below = std::size_t{fit.offset_y} + fit.content_height;
  std::memset(pixels + below * canvas_row, 0, (canvas.height - below) * canvas_row);
  return out;
}

image_decode::RgbaImage placed_on_canvas(image_decode::RgbaImage&& image, const CanvasFit& fit,
                                         const model::CanvasSettings& canvas) {
  const bool fills_canvas = fit.content_width == canvas.width && fit.content_height == canvas.height;
  if (fit.content_width == image.width && fit.content_height == image.height) {
    // Not resampled, and premultiplying and back gives every pixel of alpha 1 or more exactly again: all
    // that changes is that alpha 0 becomes transparent black.
    processing::clear_transparent_pixels(image);
    if (fills_canvas) return std::move(image);
    const image_decode::RgbaImage content = std::move(image);
    const std::size_t row_bytes = std::size_t{content.width} * 4;
    return canvas_around(fit, canvas, [&](std::uint32_t y, std::uint8_t* row) {
      std::memcpy(row, content.pixels.data() + y * row_bytes, row_bytes);
    });
  }
  Rgba16Image premultiplied = premultiply(std::move(image));
  const Rgba16Image resampled = resize_triangle(std::move(premultiplied), fit.content_width, fit.content_height);
  // Straight from the resampled rows into their place on the canvas.
  const std::size_t row_samples = std::size_t{resampled.width} * 4;
  const auto unpremultiplied = [&](std::uint32_t y, std::uint8_t* row) {
    unpremultiply_row(resampled.samples.data() + y * row_samples, resampled.width, row);
  };
  if (fills_canvas) {
    image_decode::RgbaImage out = image_decode::RgbaImage::for_overwrite(canvas.width, canvas.height);
    for (std::uint32_t y = 0; y < canvas.height; ++y) unpremultiplied(y, out.pixels.data() + y * row_samples);
    return out;
  }
  return canvas_around(fit, canvas, unpremultiplied);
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
  PlacedFrame placed;
  placed.canvas = placed_on_canvas(std::move(image), fit, canvas);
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
