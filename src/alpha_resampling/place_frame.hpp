#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "alpha_resampling/canvas_fit.hpp"
#include "error/app_error.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/settings/canvas_settings.hpp"

namespace velloquin::alpha_resampling {

// One frame scaled to fit the export canvas and placed on it.
struct PlacedFrame {
  // 8-bit RGBA with straight alpha in the sRGB colour space, canvas_width x canvas_height; transparent
  // black outside the content.
  image_decode::RgbaImage canvas;
  std::uint32_t canvas_width = 0;
  std::uint32_t canvas_height = 0;
  // The scaled frame's size and top-left position on the canvas, and the scale as a fraction.
  CanvasFit placement;

  bool upscaled() const { return placement.upscaled(); }
};

// Scales a processed frame to fit the canvas, keeping its aspect ratio (fit_on_canvas), and copies it onto
// a transparent canvas at its aligned position, without blending. The scaling runs on a premultiplied
// 16-bit copy (premultiply.hpp) with the triangle filter (triangle_resize.hpp), so the colour of a fully
// transparent pixel never bleeds into its neighbours; a frame whose fitted size is its own size is not
// resampled, and comes out exactly as it went in, except that pixels of alpha 0 become transparent black.
//
// Checked first, in this order, each failing with invalid_input "<name> must be between 1 and <limit>.",
// no detail: "Source width" and "Source height" against 65535, "Canvas width" and "Canvas height" against
// 4096. The frame is taken over and released in every case. It is resampled a row at a time
// (resize_triangle_rows), from its rows premultiplied as they are read to the resampled rows taken back
// straight into their place on the canvas, so that no 16-bit copy of it is ever whole.
//
// The export calls it once per frame, after colour keying and the bounds transform, and then draws
// `canvas` into the sheet, writes it as the frame's file and records the content size, offset and scale in
// the metadata. It keeps no state and may run on several threads at once.
Result<PlacedFrame> place_frame_on_canvas(image_decode::RgbaImage image, const model::CanvasSettings& canvas);

// The same for a frame in any decoded layout, converted to 8-bit RGBA with the standard conversion once
// the checks have passed.
Result<PlacedFrame> place_frame_on_canvas(image_decode::DecodedImage image,
                                          const model::CanvasSettings& canvas);

// Where a canvas is drawn when it is not an image of its own: canvas-height rows of canvas-width × 4 bytes,
// `stride` bytes apart (a cell of a sprite sheet).
struct CanvasView {
  std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;

  std::uint8_t* row(std::uint32_t y) const { return pixels + std::size_t{y} * stride; }
};

// place_frame_on_canvas drawing the canvas into the view that `into` answers, asked for once the checks
// above have passed (its error, if it answers one, is answered); every pixel of the view's canvas is
// written. The PlacedFrame's `canvas` stays empty.
Result<PlacedFrame> place_frame_into(image_decode::RgbaImage image, const model::CanvasSettings& canvas,
                                     const std::function<Result<CanvasView>()>& into);

// A frame of width x height that is transparent black outside one rectangle, whose pixels are held apart:
// region_height rows of region_width pixels at (x, y), `stride` bytes apart from `pixels`; an empty
// rectangle leaves the whole frame transparent. The rectangle lies within the frame.
struct SparseFrame {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  const std::uint8_t* pixels = nullptr;
  std::size_t stride = 0;
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t region_width = 0;
  std::uint32_t region_height = 0;
};

// place_frame_on_canvas and place_frame_into for such a frame: the canvas comes out as it would from the
// whole frame, with the same checks, and without the frame ever being made whole. Its pixels are only read.
Result<PlacedFrame> place_sparse_frame_on_canvas(const SparseFrame& frame,
                                                 const model::CanvasSettings& canvas);
Result<PlacedFrame> place_sparse_frame_into(const SparseFrame& frame, const model::CanvasSettings& canvas,
                                            const std::function<Result<CanvasView>()>& into);

}  // namespace velloquin::alpha_resampling
