#pragma once

#include <cstdint>
#include <cstdio>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace velloquin::image_decode {

// What the codec layer (libspng, libjpeg-turbo, libwebp and our own plain PNG path) takes and answers. Its
// failures are texts that callers place in the detail of their own error.
template <class T>
using CodecResult = std::expected<T, std::string>;

// Encoded bytes: an open file read from its current position, or a block of memory.
struct EncodedInput {
  std::FILE* file = nullptr;
  std::span<const std::uint8_t> bytes;
  // The size of the file as the file system reported it, 0 when unknown: a hint for the buffers a decoder
  // reads the file into, never a limit (the file is read to its end whatever it said).
  std::uint64_t file_size = 0;
  // With a file: all of its bytes, when they were read already (empty otherwise). A decoder that reads a
  // file whole may take them instead of reading it again; the file then still stands at its start.
  std::span<const std::uint8_t> whole_file;
};

inline constexpr std::string_view kDimensionMismatchDetail =
    "The decoded image dimensions did not match its validated header.";
inline constexpr std::string_view kDecodeGivenUpDetail = "The decode was given up before its end.";
inline constexpr std::string_view kUnknownFormatDetail =
    "The file extension does not name a supported image format (PNG, JPEG or WebP).";

}  // namespace velloquin::image_decode
