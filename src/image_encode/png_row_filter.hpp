#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace velloquin::image_encode {

// PNG's five row filters. Each filtered row starts with its filter type.
enum class PngFilter : std::uint8_t { none = 0, sub = 1, up = 2, average = 3, paeth = 4 };

// Filters one row of `row.size()` bytes, `bpp` bytes a pixel (1, 2, 3, 4, 6 or 8), with the filter that
// leaves the smallest sum of absolute values (each byte read as signed), the usual adaptive choice; ties go
// to the lower filter type. `previous` is the row above, or empty for the first row (which then reads as
// zeros). `out` holds row.size() + 1 bytes and `scratch` 4 × row.size() bytes of working space.
void filter_row_adaptive(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous,
                         std::span<std::uint8_t> out, std::span<std::uint8_t> scratch, unsigned bpp = 4);

}  // namespace velloquin::image_encode
