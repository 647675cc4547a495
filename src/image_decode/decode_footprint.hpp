#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "image_decode/header_rules.hpp"
#include "image_decode/image_format.hpp"

namespace velloquin::image_decode {

// What decoding an image holds, judged from its first bytes (`head`, the bytes the header rules read) and
// its validated size, for work that reserves its memory before it decodes. A PNG's IHDR gives its depth
// and colour type; a tRNS chunk, which may add an alpha channel, is not looked for, so both layouts count.
// Other formats (and a name that names none) count four 8-bit samples a pixel, the most their decoders
// produce.

// The decoded samples, in the widest layout the header allows.
std::uint64_t decoded_sample_bytes(std::span<const std::uint8_t> head, std::optional<ImageFormat> format,
                                   ValidatedSize size);

// The most that decode_validated_image of the file and the conversion of its pixels to 8-bit RGBA hold at
// once: the encoded file (the codecs read it whole), the decoded samples, the 8-bit RGBA copy where their
// layout is another, and the codec's own rows and state.
std::uint64_t decode_footprint(std::span<const std::uint8_t> head, std::optional<ImageFormat> format,
                               ValidatedSize size, std::uint64_t file_size);

}  // namespace velloquin::image_decode
