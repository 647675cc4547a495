#pragma once

#include <cstddef>
#include <cstdint>

#include "processing/color_key.hpp"

// The per-pixel passes of the colour key over runs of 8-bit RGBA pixels. On x86-64 eight pixels are keyed
// at once with SSE2 (part of every x86-64 processor); the remainder of a run, and every run on other
// processors, goes through the per-pixel tables of ColorKey. Both give the exact bytes of the formula in
// color_key.hpp.
namespace velloquin::processing {

// Keys `count` pixels from `in` to `out`, four bytes each; the two may be the same buffer.
void key_pixels(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// Only the keyed alpha of `count` pixels, one byte each, into `alpha`: what the colours of a keyed frame
// are not needed for (measuring its bounds). Byte i is the alpha key_pixels gives pixel i.
void key_alpha(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha, std::size_t count);

}  // namespace velloquin::processing
