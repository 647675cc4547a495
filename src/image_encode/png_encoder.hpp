#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "image_decode/codec_types.hpp"
#include "image_decode/decoded_image.hpp"
#include "image_decode/rgba_image.hpp"
#include "platform/directory_handle.hpp"

namespace velloquin::image_encode {

using image_decode::CodecResult;

// All go through our PNG writer (png_writer.hpp), deflated by libdeflate. standard: a middle
// level with adaptive row filtering; previews use it. fast: the fastest level, still with
// adaptive row filtering, where encoding time dominates. fastest: the fastest level with the
// rows unfiltered, for files a little larger: choosing filters costs time of its own, and
// libdeflate's fastest level takes longest over the runs of zeros that filters make of flat
// areas (the transparent ground of a keyed frame, most of all). The frames and thumbnails
// written into a workspace use it, which only this program reads back. Exported frames and
// sheets are written as 8-bit RGBA (export_png.hpp).
enum class PngCompression : std::uint8_t { standard, fast, fastest };

// Encodes in the image's own colour type and bit depth (grey, grey with alpha, RGB, RGBA;
// 8 or 16 bits), so nothing is lost. Failures are the codec layer's texts.
CodecResult<std::vector<std::uint8_t>> encode_png(const image_decode::DecodedImage& image,
                                                  PngCompression compression = PngCompression::standard);
CodecResult<std::vector<std::uint8_t>> encode_png(const image_decode::RgbaImage& image,
                                                  PngCompression compression = PngCompression::standard);

// Encodes, then writes to `path`, creating or truncating it. The file is not flushed to
// disk; callers that need that flush it themselves.
CodecResult<void> write_png_file(const std::filesystem::path& path, const image_decode::DecodedImage& image,
                                 PngCompression compression = PngCompression::standard);
CodecResult<void> write_png_file(const std::filesystem::path& path, const image_decode::RgbaImage& image,
                                 PngCompression compression = PngCompression::standard);

// The same into the file `name` of an open folder, created or truncated there; a link at `name` is
// refused (ELOOP), never followed.
CodecResult<void> write_png_file_at(const platform::DirectoryHandle& folder,
                                    const std::filesystem::path& name,
                                    const image_decode::DecodedImage& image,
                                    PngCompression compression = PngCompression::standard);

}  // namespace velloquin::image_encode
