#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image_decode/decode_limits.hpp"

namespace velloquin::image_decode {

// The codec layer's failure texts, shared by its decoders so that they read alike.
std::string codec_failure(std::string_view format, std::string_view reason);
std::string allocation_limit_failure(std::string_view format, std::uint64_t needed,
                                     const DecodeLimits& limits);
std::string allowance_exhausted_failure(std::string_view format, const DecodeLimits& limits);
std::string dimension_limit_failure(std::string_view format, std::uint64_t width, std::uint64_t height,
                                    const DecodeLimits& limits);

// width * height * channels * bytes, saturating instead of wrapping.
std::uint64_t image_bytes(std::uint64_t width, std::uint64_t height, std::uint64_t bytes_per_pixel);

}  // namespace velloquin::image_decode
