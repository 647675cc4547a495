#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <libdeflate.h>

#include "image_decode/png_unfilter.hpp"

namespace velloquin::bench {

// The floor of a PNG decode, the peer of ours: the file read whole, its IDAT data inflated in one call by
// libdeflate (which checks the stream's checksum) and its rows reconstructed by our vector unfilter, then
// widened to 8-bit RGBA when they are RGB. Nothing else: no chunk CRCs, no limits, no guard. It reads the
// 8-bit, non-interlaced grey, RGB, grey-with-alpha and RGBA files that frames are, and answers false for
// anything else or any fault.
class BareDecoder {
 public:
  BareDecoder() : decompressor_(libdeflate_alloc_decompressor()) {}
  ~BareDecoder() { libdeflate_free_decompressor(decompressor_); }
  BareDecoder(const BareDecoder&) = delete;
  BareDecoder& operator=(const BareDecoder&) = delete;

  // `file` whole; `pixels` (any vector of bytes) receives width × height × 4 bytes for RGB (widened) and
  // RGBA, the file's own samples for grey. `channels` is what they hold a pixel.
  template <class Pixels>
  bool decode(const std::vector<std::uint8_t>& file, Pixels& pixels, std::uint32_t& width,
              std::uint32_t& height, unsigned& channels) {
    if (file.size() < 33 || std::memcmp(file.data() + 12, "IHDR", 4) != 0) return false;
    width = be32(file.data() + 16);
    height = be32(file.data() + 20);
    const std::uint8_t depth = file[24], color = file[25], interlace = file[28];
    channels = color == 0 ? 1 : color == 2 ? 3 : color == 4 ? 2 : color == 6 ? 4 : 0;
    if (depth != 8 || channels == 0 || interlace != 0) return false;
    stream_.clear();
    for (std::size_t at = 8; at + 12 <= file.size();) {
      const std::uint32_t length = be32(file.data() + at);
      if (at + 12 + length > file.size()) return false;
      if (std::memcmp(file.data() + at + 4, "IDAT", 4) == 0) {
        stream_.insert(stream_.end(), file.data() + at + 8, file.data() + at + 8 + length);
      }
      at += 12 + std::size_t{length};
    }
    const std::size_t stride = std::size_t{width} * channels;
    const std::size_t filtered = (stride + 1) * height;
    const std::size_t rgba = std::size_t{width} * height * 4;
    pixels.resize(std::max(filtered, rgba));
    if (libdeflate_zlib_decompress(decompressor_, stream_.data(), stream_.size(), pixels.data(), filtered,
                                   nullptr) != LIBDEFLATE_SUCCESS) {
      return false;
    }
    if (!image_decode::unfilter_rows_in_place(pixels.data(), height, stride, channels)) return false;
    if (channels == 3) {
      for (std::size_t i = std::size_t{width} * height; i-- > 0;) {
        std::uint8_t pixel[4] = {pixels[i * 3], pixels[i * 3 + 1], pixels[i * 3 + 2], 255};
        std::memcpy(pixels.data() + i * 4, pixel, 4);
      }
    }
    pixels.resize(channels == 3 || channels == 4 ? rgba : stride * height);
    if (channels == 3) channels = 4;
    return true;
  }

  bool decode(const std::string& path, std::vector<std::uint8_t>& pixels) {
    std::ifstream in(path, std::ios::binary);
    file_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::uint32_t width = 0, height = 0;
    unsigned channels = 0;
    return decode(file_, pixels, width, height, channels);
  }

 private:
  static std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
  }

  libdeflate_decompressor* decompressor_;
  std::vector<std::uint8_t> file_;
  std::vector<std::uint8_t> stream_;
};

// One decode with a decoder of the calling thread's own.
inline bool bare_decode(const std::string& path, std::vector<std::uint8_t>& pixels) {
  thread_local BareDecoder decoder;
  return decoder.decode(path, pixels);
}

}  // namespace velloquin::bench
