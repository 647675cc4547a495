#pragma once

#include <cstddef>
#include <cstdint>

// The conversions of premultiply.hpp four pixels at a time, for x86-64 processors with AVX2; the row
// functions there run them where the processor has AVX2 and convert the remainder themselves.
namespace velloquin::alpha_resampling {

// Whether this processor and this build can run the functions below.
bool avx2_available();

// `groups` x 4 pixels, sample for sample what premultiply_row and unpremultiply_row make of them. Only
// where avx2_available().
void premultiply_avx2(const std::uint8_t* in, std::size_t groups, std::uint16_t* out);
void unpremultiply_avx2(const std::uint16_t* in, std::size_t groups, std::uint8_t* out);

}  // namespace velloquin::alpha_resampling
