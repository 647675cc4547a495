#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace velloquin::image_decode {

// PNG's reconstruction of filtered rows, in place. `data` holds `height` rows of 1 + `stride` bytes, each
// its filter type and then its filtered bytes, `bpp` bytes a pixel (1 to 8); afterwards it begins with the
// `height` reconstructed rows of `stride` bytes, the filter bytes gone. A row is predicted from the row
// above, the first from zeros. False for a filter type above 4, leaving the rows undefined, and when
// `give_up`, asked between bands of rows, answers true.
bool unfilter_rows_in_place(std::uint8_t* data, std::uint32_t height, std::size_t stride, unsigned bpp,
                            const std::function<bool()>& give_up = {});

}  // namespace velloquin::image_decode
