/*
 * Checks a frame's and a canvas's sides, computes the fit, obtains memory for the canvas and draws
 * into it. The checks have to come first, because the fit multiplies the sides in 32 bits. Drawing
 * clears the margins, then fills the content rectangle row by row, either copying rows whose size
 * is unchanged or passing them through premultiplying, resizing and unpremultiplying. Together the
 * two steps write every canvas pixel, which is why the target memory may start uninitialised.
 * Whole and sparse frames share the checks, the fit and the margin clearing, and differ in how
 * source rows are read.
 */
#include "alpha_resampling/place_frame.hpp"

#include <algorithm>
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
  // An empty Status is success. A canvas width of 0 fails here, which also keeps zero divisors out
  // of the fit.
  if (value >= 1 && value <= limit) return {};
  return fail(error::new_app_error(ErrorCode::invalid_input,
                                   fmt::format("{} must be between 1 and {}.", name, limit)));
}

Status check_sizes(std::uint32_t width, std::uint32_t height, const model::CanvasSettings& canvas) {
  // The first failing side decides the message, so this order is visible to callers.
  if (auto s = check_side(width, "Source width", limits::kMaxFrameSide); !s) return s;
  if (auto s = check_side(height, "Source height", limits::kMaxFrameSide); !s) return s;
  if (auto s = check_side(canvas.width, "Canvas width", limits::kMaxCanvasSide); !s) return s;
  return check_side(canvas.height, "Canvas height", limits::kMaxCanvasSide);
}

// Everything of the canvas in `into` around the content, cleared to transparent black.
void clear_around(const CanvasFit& fit, const model::CanvasSettings& canvas, const CanvasView& into) {
  const std::size_t canvas_row = std::size_t{canvas.width} * 4;
  const std::size_t row_bytes = std::size_t{fit.content_width} * 4;
  const std::size_t left = std::size_t{fit.offset_x} * 4;
  // Rows are cleared one by one, since a view's stride may be wider than a canvas row and the
  // bytes between rows are not part of this canvas.
  for (std::uint32_t y = 0; y < fit.offset_y; ++y) std::memset(into.row(y), 0, canvas_row);
  for (std::uint32_t y = 0; y < fit.content_height; ++y) {
    std::uint8_t* row = into.row(fit.offset_y + y);
    std::memset(row, 0, left);
    // What remains right of the content: on a canvas 100 pixels wide with 50 centred, left is 100
    // bytes, the content 200 and this 100. Content that fills the width makes both lengths zero.
    std::memset(row + left + row_bytes, 0, canvas_row - left - row_bytes);
  }
  for (std::uint32_t y = fit.offset_y + fit.content_height; y < canvas.height; ++y) {
    std::memset(into.row(y), 0, canvas_row);
  }
}

void draw_placed(image_decode::RgbaImage&& image, const CanvasFit& fit, const model::CanvasSettings& canvas,
                 const CanvasView& into) {
  // Touches only the margins; the content rectangle still holds whatever the target had until one
  // of the branches below writes it.
  clear_around(fit, canvas, into);
  const std::size_t left = std::size_t{fit.offset_x} * 4;
  const auto content_row = [&](std::uint32_t y) { return into.row(fit.offset_y + y) + left; };
  if (fit.content_width == image.width && fit.content_height == image.height) {
    // Not resampled, and premultiplying and back gives every pixel of alpha 1 or more exactly again: all
    // that changes is that alpha 0 becomes transparent black.
    processing::clear_transparent_pixels(image);
    // Moving the frame into a local lets its pixels go when this function returns, as the rvalue
    // reference alone would leave them with the caller.
    const image_decode::RgbaImage content = std::move(image);
    const std::size_t row_bytes = std::size_t{content.width} * 4;
    for (std::uint32_t y = 0; y < content.height; ++y) {
      std::memcpy(content_row(y), content.pixels.data() + y * row_bytes, row_bytes);
    }
    return;
  }
  // A row at a time, from the frame's rows premultiplied as they are read to the resampled rows taken
  // back straight into their place on the canvas: no image of the 16-bit form is ever whole.
  const image_decode::RgbaImage source = std::move(image);
  const std::size_t source_row = std::size_t{source.width} * 4;
  resize_triangle_rows(
      source.width, source.height, fit.content_width, fit.content_height,
      [&](std::uint32_t y, std::uint16_t* row) {
        premultiply_row(source.pixels.data() + y * source_row, source.width, row);
      },
      [&](std::uint32_t y, const std::uint16_t* row) {
        // Writes exactly the content width, so the margins cleared earlier on both sides of the
        // row stay intact.
        unpremultiply_row(row, fit.content_width, content_row(y));
      });
}

// draw_placed for a frame held as its one rectangle of content: what lies around the rectangle is read as
// transparent black, as it would be from the whole frame.
void draw_sparse(const SparseFrame& frame, const CanvasFit& fit, const model::CanvasSettings& canvas,
                 const CanvasView& into) {
  clear_around(fit, canvas, into);
  const std::size_t left = std::size_t{fit.offset_x} * 4;
  const auto content_row = [&](std::uint32_t y) { return into.row(fit.offset_y + y) + left; };
  // One past the last row of the region; it equals frame.y when the region has no rows.
  const std::uint32_t end_y = frame.y + frame.region_height;
  const auto region_row = [&](std::uint32_t y) {
    // Takes y in frame coordinates, which must lie from frame.y up to but not including end_y,
    // since the unsigned subtraction would wrap for a smaller y.
    return frame.pixels + std::size_t{y - frame.y} * frame.stride;
  };
  // Samples (bytes or 16-bit) of a frame row: before the region, in it, and in all.
  const std::size_t before = std::size_t{frame.x} * 4;
  // For a frame 10 pixels wide with a region of 4 at x = 3, before is 12, run 16 and samples 40,
  // leaving 12 to clear after the region.
  const std::size_t run = std::size_t{frame.region_width} * 4;
  const std::size_t samples = std::size_t{frame.width} * 4;
  if (fit.content_width == frame.width && fit.content_height == frame.height) {
    for (std::uint32_t y = 0; y < frame.height; ++y) {
      std::uint8_t* to = content_row(y);
      // Rows above and below the region have no stored pixels. With an empty height every row ends
      // up here and region_row is never called.
      if (y < frame.y || y >= end_y) {
        std::memset(to, 0, samples);
        continue;
      }
      std::memset(to, 0, before);
      std::memcpy(to + before, region_row(y), run);
      std::memset(to + before + run, 0, samples - before - run);
      // Alpha 0 becomes transparent black, as premultiplying and back would make it.
      processing::clear_transparent_pixels(to + before, frame.region_width);
    }
    return;
  }
  resize_triangle_rows(
      frame.width, frame.height, fit.content_width, fit.content_height,
      [&](std::uint32_t y, std::uint16_t* row) {
        // Only rows of the region are asked for; a transparent pixel premultiplies to zeros.
        std::fill_n(row, before, std::uint16_t{0});
        // The offsets count samples, four to a pixel, so the same numbers serve as byte offsets in
        // the 8-bit copy above and as element offsets in this 16-bit row.
        premultiply_row(region_row(y), frame.region_width, row + before);
        // The whole row has to be filled, including what lies right of the region, because the
        // resizer reads neighbouring pixels across the region's edge.
        std::fill(row + before + run, row + samples, std::uint16_t{0});
      },
      [&](std::uint32_t y, const std::uint16_t* row) {
        unpremultiply_row(row, fit.content_width, content_row(y));
      },
      SourceRows{frame.y, end_y});
}

Result<CanvasFit> checked_fit(const image_decode::RgbaImage& image, const model::CanvasSettings& canvas) {
  if (auto checked = check_sizes(image.width, image.height, canvas); !checked) {
    return fail(std::move(checked.error()));
  }
  // Rows are later read at offsets worked out from width and height, so a buffer of another size
  // must stop here, before anything is drawn.
  if (image.pixels.size() != limits::rgba_buffer_size(image.width, image.height)) {
    return fail(error::new_app_error(ErrorCode::internal, processing::kPixelBufferMismatchMessage));
  }
  return fit_on_canvas(image.width, image.height, canvas);
}

// Records size and fit only. The canvas image stays empty unless the caller fills it, as the two
// functions that return their own canvas do.
PlacedFrame placement_of(const CanvasFit& fit, const model::CanvasSettings& canvas) {
  PlacedFrame placed;
  placed.canvas_width = canvas.width;
  placed.canvas_height = canvas.height;
  placed.placement = fit;
  return placed;
}

}  // namespace

Result<PlacedFrame> place_frame_on_canvas(image_decode::RgbaImage image,
                                          const model::CanvasSettings& canvas) {
  auto fit = checked_fit(image, canvas);
  if (!fit) return fail(std::move(fit.error()));
  PlacedFrame placed = placement_of(*fit, canvas);
  // Both comparisons are needed: a 64 x 32 frame on a 64 x 64 canvas keeps its size but still
  // needs margins, so it goes through draw_placed and its copying branch.
  const bool whole = fit->content_width == image.width && fit->content_height == image.height &&
                     fit->content_width == canvas.width && fit->content_height == canvas.height;
  if (whole) {
    // The frame is the canvas: it is taken over as it is, without a copy.
    processing::clear_transparent_pixels(image);
    placed.canvas = std::move(image);
    return placed;
  }
  // Allocated without clearing, which is sound only because draw_placed writes both margins and
  // content in full.
  placed.canvas = image_decode::RgbaImage::for_overwrite(canvas.width, canvas.height);
  draw_placed(std::move(image), *fit, canvas,
              CanvasView{placed.canvas.pixels.data(), std::size_t{canvas.width} * 4});
  return placed;
}

Result<PlacedFrame> place_frame_into(image_decode::RgbaImage image, const model::CanvasSettings& canvas,
                                     const std::function<Result<CanvasView>()>& into) {
  auto fit = checked_fit(image, canvas);
  if (!fit) return fail(std::move(fit.error()));
  // Asked for only after the checks, so a rejected frame never claims a target; an error from it
  // is passed on with nothing drawn.
  auto target = into();
  if (!target) return fail(std::move(target.error()));
  draw_placed(std::move(image), *fit, canvas, *target);
  // The fit was computed before the frame was moved away, so it is still valid here.
  return placement_of(*fit, canvas);
}

Result<PlacedFrame> place_sparse_frame_on_canvas(const SparseFrame& frame,
                                                 const model::CanvasSettings& canvas) {
  if (auto checked = check_sizes(frame.width, frame.height, canvas); !checked)
    return fail(std::move(checked.error()));
  const CanvasFit fit = fit_on_canvas(frame.width, frame.height, canvas);
  PlacedFrame placed = placement_of(fit, canvas);
  placed.canvas = image_decode::RgbaImage::for_overwrite(canvas.width, canvas.height);
  draw_sparse(frame, fit, canvas, CanvasView{placed.canvas.pixels.data(), std::size_t{canvas.width} * 4});
  return placed;
}

Result<PlacedFrame> place_sparse_frame_into(const SparseFrame& frame, const model::CanvasSettings& canvas,
                                            const std::function<Result<CanvasView>()>& into) {
  if (auto checked = check_sizes(frame.width, frame.height, canvas); !checked)
    return fail(std::move(checked.error()));
  const CanvasFit fit = fit_on_canvas(frame.width, frame.height, canvas);
  // As in place_frame_into, the view is requested last, once nothing else can fail.
  auto target = into();
  if (!target) return fail(std::move(target.error()));
  draw_sparse(frame, fit, canvas, *target);
  return placement_of(fit, canvas);
}

Result<PlacedFrame> place_frame_on_canvas(image_decode::DecodedImage image,
                                          const model::CanvasSettings& canvas) {
  // Checked ahead of the conversion so that a frame with bad sides costs none; the overload called
  // below repeats the checks on the converted image.
  if (auto checked = check_sizes(image.width, image.height, canvas); !checked)
    return fail(std::move(checked.error()));
  return place_frame_on_canvas(image_decode::to_rgba8(std::move(image)), canvas);
}

}  // namespace velloquin::alpha_resampling
