#pragma once

#include <cstddef>
#include <cstdint>

#include "processing/color_key.hpp"

// The keyed alpha sixteen pixels at a time, for x86-64 processors with AVX2; key_alpha
// (color_key_pixels.hpp) runs it where the processor has AVX2 and keys the remainder itself.
namespace velloquin::processing {

// Whether this processor and this build can run key_alpha_avx2.
bool avx2_available();

// The keyed alphas of `blocks` x 16 pixels from `in` into `alpha`, byte for byte those of key_alpha.
// Only where avx2_available().
void key_alpha_avx2(const ColorKey& key, const std::uint8_t* in, std::uint8_t* alpha, std::size_t blocks);

}  // namespace velloquin::processing
