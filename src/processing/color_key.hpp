#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "error/app_error.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/rgba_image.hpp"
#include "model/settings/processing_settings.hpp"

// Colour-key background removal: the one keying routine of the system. Bounds analysis keys every frame
// before measuring its alpha, the processed preview keys the frame it renders, the export keys every frame
// before cropping and placing it. Pixel sampling reads the unkeyed frame.
//
// For each pixel (R, G, B, A), with the key colour (kr, kg, kb), tolerance t and edge softness s:
//
//   d  = max(|R - kr|, |G - kg|, |B - kb|)                       colour distance, 0..255
//   D  = 0                                  when d <= t          keep factor, 0..255
//        255                                when d >= t + s      (t + s without 8-bit wrap, 0..510)
//        ((d - t) * 255 + s / 2) / s        otherwise            (always 1..254 there; s > 0 there)
//   A' = (D * A + 127) / 255                                     D * A rounded to the nearest step of 255
//
// Spill suppression (strength p), only for 0 < D < 255, p > 0 and a key whose channel range
// max(kr, kg, kb) - min(kr, kg, kb) is at least 16: with C the pixel's value in the key's dominant channel
// (the key's largest channel; ties go to red, then green) and O the larger of the pixel's other two,
//
//   excess    = C - O when C > O, else 0
//   reduction = ((255 - D) * p * excess + 32512) / 65025        nearest integer of (255-D)/255 * p/255 *
//   excess C'        = C - reduction, or 0 when reduction exceeds C
//
// Only the dominant channel changes; colour channels are kept where A' becomes 0. All divisions round down,
// all arithmetic is unsigned and fits 32 bits (the largest intermediate is 254 * 255 * 255 + 32512).
//
// Every entry point checks all of its arguments before it touches a pixel: the frame must be 1 to 65,535
// pixels a side and at most 100,000,000 pixels (processing_failed otherwise), and its buffer must hold
// exactly the pixels its size names (internal otherwise; our decoders never break this).
namespace velloquin::processing {

inline constexpr std::string_view kProcessingLimitMessage =
    "The source frame exceeds Velloquin's processing safety limit.";
// A broken invariant rather than bad input: our decoders always fill the buffer their size names.
inline constexpr std::string_view kPixelBufferMismatchMessage =
    "The frame's pixel buffer does not match its size.";

// The size check alone: processing_failed with kProcessingLimitMessage, no detail.
Status check_processing_size(std::uint32_t width, std::uint32_t height);

// The per-call constants of one key, derived once from the settings. `keep` maps the colour distance d to
// the keep factor D; `spill_factor` maps it to (255 - D) x strength where spill suppression applies (the
// soft edge of an active suppression), else to 0.
struct ColorKey {
  model::RgbColor target{};
  std::uint8_t spill_suppression = 0;
  std::uint8_t tolerance = 0;
  // The edge softness, with 0 counted as 1 (both leave the soft edge empty), and half the softness.
  std::uint16_t divisor = 1;
  std::uint16_t half_softness = 0;
  // 0 red, 1 green, 2 blue.
  std::uint8_t dominant = 0;
  // Spill suppression can apply at all: strength above 0 and a key range of at least 16.
  bool spill_active = false;
  std::array<std::uint8_t, 256> keep{};
  std::array<std::uint32_t, 256> spill_factor{};
};

ColorKey prepare_color_key(const model::ProcessingSettings& settings);

// The formula above for one pixel.
image_decode::Rgba8 key_pixel(const ColorKey& key, image_decode::Rgba8 pixel);

// Takes over a decoded frame. Disabled: the frame comes back itself, in its own layout, unconverted (after
// the size check). Enabled: the frame converted to 8-bit RGBA with the standard conversion and keyed. On
// failure the frame is released.
Result<image_decode::DecodedImage> apply_color_key(image_decode::DecodedImage image,
                                                   const model::ProcessingSettings& settings);

// apply_color_key followed by the conversion to 8-bit RGBA, which every caller needs; an 8-bit RGBA result
// is taken over without a copy.
Result<image_decode::RgbaImage> key_frame_to_rgba8(image_decode::DecodedImage image,
                                                   const model::ProcessingSettings& settings);

// The checks of key_frame_to_rgba8 (size, then buffer) and its conversion to 8-bit RGBA, without the key:
// for callers that run the key over the pixels themselves (color_key_pixels.hpp).
Result<image_decode::RgbaImage> checked_rgba8_frame(image_decode::DecodedImage image);

// The same key over an 8-bit RGBA frame, in place (nothing changes when keying is disabled) or into a new
// image (a plain copy when disabled).
Status apply_color_key_in_place(image_decode::RgbaImage& image, const model::ProcessingSettings& settings);
Result<image_decode::RgbaImage> apply_color_key_copy(const image_decode::RgbaImage& image,
                                                     const model::ProcessingSettings& settings);

}  // namespace velloquin::processing
