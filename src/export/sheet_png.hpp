#pragma once

#include <filesystem>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "platform/ordered_parallel.hpp"

namespace velloquin::export_ {

// Writes the sprite sheet as one PNG and flushes it: the sheet is cut into bands of rows that are
// encoded on several threads and written in order as they come (export_png.hpp), so the file is the
// same as one encoded in a single pass would decode to. Failures: export_failed "The sprite sheet could
// not be written." with the encoder's or the system's text, "The sprite sheet could not be synchronized."
// when the flush fails.
Status write_sheet_png(const std::filesystem::path& path, const image_decode::RgbaImage& sheet,
                       platform::ParallelLimits limits);

}  // namespace velloquin::export_
