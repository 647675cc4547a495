#pragma once

#include <cstdint>
#include <optional>

#include "model/settings/canvas_settings.hpp"

// What one frame in flight really holds at its fullest, for the process memory budget: every buffer of
// its way through the export that is alive at the same time as another, from the decode to its PNG. The
// export reserves this before the frame's work starts; the Part-wide working-memory figure of the
// accounting (six frames and four canvases) stays what refuses an export, this is what admits its work.
namespace velloquin::export_ {

// A frame as its header describes it.
struct FrameSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // What decoding it holds at most, the 8-bit RGBA conversion included (inspect_validated_image).
  std::uint64_t decode_bytes = 0;
};

// One frame of the bounds pre-pass: its decode, measured where it lies.
std::uint64_t prepass_frame_bytes(const FrameSize& frame);

// What the pre-pass keeps of a frame for the composition: the keyed pixels of a region.
std::uint64_t kept_region_bytes(std::uint32_t width, std::uint32_t height);

struct CompositionFrame {
  FrameSize frame;
  // The shared crop the frame is cut to, with a bounds plan.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> crop;
  // Its pixels come from what the pre-pass kept (reserved apart), not from a decode.
  bool kept = false;
  // Its PNG is encoded.
  bool writes_png = true;
};

// One frame of the composition: the decode (or nothing, when kept), the cut to the crop, the 16-bit
// premultiplied copies of the resampler with its intermediate image, the content and the canvas, and the
// encoder's filtered rows and deflate output; the largest of those phases, and the small working arrays
// beside them.
std::uint64_t composition_frame_bytes(const CompositionFrame& frame, const model::CanvasSettings& canvas);

}  // namespace velloquin::export_
