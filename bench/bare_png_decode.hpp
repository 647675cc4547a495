#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <stdio.h>

#include <benchmark/benchmark.h>
#include <spng.h>

namespace velloquin::bench {

// The peer of our decodes: the PNG library's own decode of a file to 8-bit RGBA, nothing of ours around
// it, into `pixels`.
inline bool bare_decode(const std::string& path, std::vector<std::uint8_t>& pixels) {
  FILE* file = ::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  spng_ctx* ctx = spng_ctx_new(0);
  std::size_t size = 0;
  bool decoded = ctx != nullptr && spng_set_png_file(ctx, file) == 0 &&
                 spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (decoded) {
    pixels.resize(size);
    decoded = spng_decode_image(ctx, pixels.data(), size, SPNG_FMT_RGBA8, 0) == 0;
    benchmark::DoNotOptimize(pixels.data());
  }
  spng_ctx_free(ctx);
  ::fclose(file);
  return decoded;
}

}  // namespace velloquin::bench
