#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "processing/color_key.hpp"

// The per-pixel passes of the colour key over runs of 8-bit RGBA pixels. On x86-64 eight pixels are keyed
// at once with SSE2 (part of every x86-64 processor), and the alpha alone sixteen at once where the
// processor has AVX2; the remainder of a run, and every run on other processors, goes through the per-pixel
// tables of ColorKey. All give the exact bytes of the formula in color_key.hpp.
namespace velloquin::processing {

// Keys `count` pixels from `in` to `out`, four bytes each; the two may be the same buffer.
void key_pixels(const ColorKey& key, const std::uint8_t* in, std::uint8_t* out, std::size_t count);

// Only the keyed alpha of `count` pixels, one byte each, into `alpha`: what the colours of a keyed frame
// are not needed for (measuring its bounds). Byte i is the alpha key_pixels gives pixel i. Sixteen pixels at
// a time where the processor has AVX2.
void key_alpha(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha, std::size_t count);

// The widths key_alpha can take pixels at, each giving the same bytes: key_alpha takes the widest this
// processor runs, key_alpha_at a given one (a width the processor lacks falls back to the next narrower).
enum class KeyAlphaWidth { one, eight, sixteen };
std::vector<KeyAlphaWidth> key_alpha_widths();
void key_alpha_at(KeyAlphaWidth width, const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha,
                  std::size_t count);

}  // namespace velloquin::processing
