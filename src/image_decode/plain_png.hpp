#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image_decode/decode_limits.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/header_rules.hpp"

namespace velloquin::image_decode {

// The PNG files that frames nearly always are, decoded in fewer passes than the general decoder takes: the
// whole stream inflated at once (strict_inflate.hpp), its checksum computed and its rows reconstructed
// with vector instructions (png_unfilter.hpp). A plain file is 8-bit
// grey, grey with alpha, RGB or RGBA, not interlaced, of exactly the expected size, with no chunks but
// IHDR, at most one pHYs before the image data, consecutive IDAT chunks and a final IEND; every chunk's CRC,
// the zlib header and trailer and every row's filter type are valid, the stream ends exactly with the image
// data, and its buffers fit well inside the allocation limit.
//
// Anything else, and any fault, answers nothing: the general decoder then decides, with its own result and
// its own error text. So a file decoded here decodes there to the same samples in the same layout, and
// what is refused is refused there with the words it always had.
std::optional<DecodedImage> decode_plain_png(std::span<const std::uint8_t> file, ValidatedSize expected,
                                             const DecodeLimits& limits);

}  // namespace velloquin::image_decode
