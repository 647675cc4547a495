#include "export/memory/frame_footprint.hpp"

#include <algorithm>
#include <initializer_list>

#include "alpha_resampling/canvas_fit.hpp"
#include "image_encode/fast_deflate.hpp"

namespace velloquin::export_ {
namespace {

// Taps, spans and accumulators of the resampler, the encoder's scratch rows, a stdio buffer: small next to
// the images, and counted by the sides they grow with.
constexpr std::uint64_t kFrameWorkingBytes = 256 * 1024;

std::uint64_t pixels(std::uint64_t width, std::uint64_t height) {
  return width * height;
}

std::uint64_t most(std::initializer_list<std::uint64_t> phases) {
  return std::max(phases);
}

// Placing an image of w x h on the canvas, from the 8-bit image to the canvas (alpha_resampling).
std::uint64_t placement_bytes(std::uint32_t w, std::uint32_t h, const model::CanvasSettings& canvas) {
  const std::uint64_t canvas_bytes = pixels(canvas.width, canvas.height) * 4;
  const alpha_resampling::CanvasFit fit = alpha_resampling::fit_on_canvas(w, h, canvas);
  const std::uint64_t tw = fit.content_width, th = fit.content_height;
  const std::uint64_t source8 = pixels(w, h) * 4;
  const std::uint64_t content8 = pixels(tw, th) * 4;
  const std::uint64_t on_canvas = content8 == canvas_bytes ? canvas_bytes : content8 + canvas_bytes;
  if (tw == w && th == h) return std::max(source8, on_canvas);
  const std::uint64_t source16 = pixels(w, h) * 8;
  const std::uint64_t content16 = pixels(tw, th) * 8;
  // Both axes change: the pass that leaves the smaller intermediate image runs first.
  std::uint64_t between16 = 0;
  if (tw != w && th != h) between16 = std::min(pixels(tw, h), pixels(w, th)) * 8;
  return most(
      {source8 + source16, source16 + between16, between16 + content16, content16 + content8, on_canvas});
}

// The frame's PNG: the canvas, its filtered rows, the deflate output and the file's bytes.
std::uint64_t encode_bytes(const model::CanvasSettings& canvas) {
  const std::uint64_t canvas_bytes = pixels(canvas.width, canvas.height) * 4;
  const std::uint64_t filtered = canvas_bytes + canvas.height;
  const std::uint64_t deflated = filtered + filtered / 64 + 1024;
  return canvas_bytes + filtered + deflated + deflated;
}

// With the state of the thread's compressor, which every thread that encodes a frame holds.
std::uint64_t working_bytes(std::uint64_t w, std::uint64_t h, const model::CanvasSettings& canvas) {
  return kFrameWorkingBytes + image_encode::fast_deflate_state_bytes() +
         32 * (w + h + canvas.width + canvas.height);
}

}  // namespace

std::uint64_t prepass_frame_bytes(const FrameSize& frame) {
  return frame.decode_bytes + working_bytes(frame.width, frame.height, {});
}

std::uint64_t kept_region_bytes(std::uint32_t width, std::uint32_t height) {
  return pixels(width, height) * 4;
}

std::uint64_t composition_frame_bytes(const CompositionFrame& c, const model::CanvasSettings& canvas) {
  const std::uint64_t frame8 = pixels(c.frame.width, c.frame.height) * 4;
  const std::uint32_t w = c.crop ? c.crop->first : c.frame.width;
  const std::uint32_t h = c.crop ? c.crop->second : c.frame.height;
  const std::uint64_t crop8 = pixels(w, h) * 4;
  std::uint64_t source = 0;
  if (!c.kept) {
    source = c.frame.decode_bytes;
    if (c.crop) source = std::max(source, frame8 + crop8);
  }
  const std::uint64_t canvas_bytes = pixels(canvas.width, canvas.height) * 4;
  const std::uint64_t last = c.writes_png ? encode_bytes(canvas) : canvas_bytes;
  return most({source, placement_bytes(w, h, canvas), last}) +
         working_bytes(std::max(w, c.frame.width), std::max(h, c.frame.height), canvas);
}

}  // namespace velloquin::export_
