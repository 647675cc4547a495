// Decode throughput of 1080p PNG, JPEG and WebP files through the still-image guard
// (metadata, 1 MiB header read, our header rules, then the limited decoder) against the
// same library called directly on the same file into the same pixel layout.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <spng.h>
#include <webp/decode.h>
#include <webp/encode.h>

#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velloquin;

// Both encoders and the PNG image take their size from these two constants, so they must match the
// buffer frame_pixels() returns: 1920 * 1080 * 3 = 6,220,800 bytes, rows packed with no padding.
constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

// Smooth gradients with a little noise, so the files compress like camera frames
// rather than like flat colour.
std::vector<std::uint8_t> frame_pixels() {
  std::vector<std::uint8_t> rgb(std::size_t{kWidth} * kHeight * 3);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      // The fixed starting seed and the wrapping 32-bit arithmetic give the same pixels on every
      // run, so timings from different runs decode the same picture.
      seed = seed * 1664525u + 1013904223u;
      // The top three bits give 0 to 7, so the noise lies between -4 and 3.
      const int noise = static_cast<int>(seed >> 29) - 4;
      std::uint8_t* p = rgb.data() + (std::size_t{y} * kWidth + x) * 3;
      // The sum is clamped as a signed int before it is narrowed. At x = 0 with noise -4 it would
      // otherwise wrap to 252, a bright speck on the dark edge; at x = 1919 the gradient gives
      // 254, and noise 3 would overflow to 1.
      p[0] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(x * 255 / kWidth) + noise, 0, 255));
      p[1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y * 255 / kHeight) + noise, 0, 255));
      // Unlike the other two channels, this one falls from 255 back to 0 every 256 pixels along a
      // diagonal, so the picture has some sharp edges as well.
      p[2] = static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + y) % 256) + noise, 0, 255));
    }
  }
  return rgb;
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> encode_jpeg(const std::vector<std::uint8_t>& rgb) {
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // A null buffer with size 0 makes libjpeg allocate the output itself and grow it as needed. Both
  // variables are filled in by jpeg_finish_compress, and the memory then belongs to the caller.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = kWidth;
  cinfo.image_height = kHeight;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults are derived from the input colour space, so that must be set first; the quality
  // comes afterwards because this call would overwrite it.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 90, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + std::size_t{cinfo.next_scanline} * kWidth * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // jpeg_destroy_compress does not release the output buffer. It came from malloc, so it is freed
  // here, once the bytes are copied.
  std::free(buffer);
  return out;
}

std::vector<std::uint8_t> encode_webp(const std::vector<std::uint8_t>& rgb) {
  std::uint8_t* output = nullptr;
  // The stride is in bytes, 5,760 a row, and 80 is the lossy quality. The library allocates the
  // output, which has to go back through WebPFree.
  const std::size_t size = WebPEncodeRGB(rgb.data(), kWidth, kHeight, kWidth * 3, 80, &output);
  std::vector<std::uint8_t> out(output, output + size);
  WebPFree(output);
  return out;
}

struct Files {
  fs::path dir;
  fs::path png, jpeg, webp;

  Files() {
    dir = fs::temp_directory_path() / "velloquin-image-decode-bench";
    fs::create_directories(dir);
    png = dir / "frame.png";
    jpeg = dir / "frame.jpg";
    webp = dir / "frame.webp";
    // All three files are encoded from this one buffer, so the formats are compared on the same
    // picture.
    const std::vector<std::uint8_t> rgb = frame_pixels();
    image_decode::DecodedImage image;
    image.width = kWidth;
    image.height = kHeight;
    image.color = image_decode::ColorType::rgb8;
    image.samples8.assign(rgb.begin(), rgb.end());
    write_file(png, *image_encode::encode_png(image));
    write_file(jpeg, encode_jpeg(rgb));
    write_file(webp, encode_webp(rgb));
  }
  ~Files() {
    // Passing an error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const Files& files() {
  // Built on the first call and kept until the program exits, so the files are encoded once for
  // all benchmarks and their folder is removed at the end.
  static const Files instance;
  return instance;
}

// Times open, checks and decode together. The decoded image is released within each iteration, so
// its allocation is part of the cost, as it is in the direct benchmarks.
void guarded(benchmark::State& state, const fs::path& path) {
  files();
  for (auto _ : state) {
    auto decoded = image_decode::decode_validated_image(path, ErrorCode::internal, "bench");
    if (!decoded) {
      state.SkipWithError(decoded.error().detail->c_str());
      return;
    }
    benchmark::DoNotOptimize(decoded->samples8.data());
  }
  // One item is one image, so the reported rate is images per second.
  state.SetItemsProcessed(state.iterations());
}

// The guard's own cost before the decoder starts: metadata, up to 1 MiB read, header rules.
void header_only(benchmark::State& state, const fs::path& path) {
  files();
  for (auto _ : state) {
    auto size = image_decode::open_validated_image(path, ErrorCode::internal, "bench");
    benchmark::DoNotOptimize(size);
  }
}

void BM_HeaderOnlyPng(benchmark::State& state) {
  header_only(state, files().png);
}
void BM_HeaderOnlyJpeg(benchmark::State& state) {
  header_only(state, files().jpeg);
}
void BM_HeaderOnlyWebp(benchmark::State& state) {
  header_only(state, files().webp);
}

void BM_GuardedPng(benchmark::State& state) {
  guarded(state, files().png);
}
void BM_GuardedJpeg(benchmark::State& state) {
  guarded(state, files().jpeg);
}
void BM_GuardedWebp(benchmark::State& state) {
  guarded(state, files().webp);
}

void BM_DirectPng(benchmark::State& state) {
  // Makes sure the files exist before timing starts; the calls inside the loop then only fetch the
  // finished instance.
  files();
  for (auto _ : state) {
    std::FILE* file = std::fopen(files().png.c_str(), "rb");
    spng_ctx* ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    std::size_t size = 0;
    // Reads the header to learn the output size, here 6,220,800 bytes for RGB8.
    spng_decoded_image_size(ctx, SPNG_FMT_RGB8, &size);
    std::vector<std::uint8_t> out(size);
    // SkipWithError does not leave the loop body, so the context and the file below are still
    // released after a failure.
    if (spng_decode_image(ctx, out.data(), size, SPNG_FMT_RGB8, 0) != 0) state.SkipWithError("spng");
    benchmark::DoNotOptimize(out.data());
    // The context reads from the file, so it is freed before the file is closed.
    spng_ctx_free(ctx);
    std::fclose(file);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DirectJpeg(benchmark::State& state) {
  files();
  for (auto _ : state) {
    std::FILE* file = std::fopen(files().jpeg.c_str(), "rb");
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr err{};
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Must stand between reading the header, which sets a default output colour space, and
    // starting the decompressor, which fixes the output size used below.
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const std::size_t stride = std::size_t{cinfo.output_width} * 3;
    std::vector<std::uint8_t> out(stride * cinfo.output_height);
    // jpeg_read_scanlines advances output_scanline, which ends the loop; every row has to be read
    // before jpeg_finish_decompress.
    while (cinfo.output_scanline < cinfo.output_height) {
      JSAMPROW row = out.data() + cinfo.output_scanline * stride;
      jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(file);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_DirectWebp(benchmark::State& state) {
  files();
  for (auto _ : state) {
    std::FILE* file = std::fopen(files().webp.c_str(), "rb");
    std::vector<std::uint8_t> data(static_cast<std::size_t>(fs::file_size(files().webp)));
    // The decoder takes the whole file from memory, so the vector is cut to the bytes actually
    // read.
    data.resize(std::fread(data.data(), 1, data.size(), file));
    std::fclose(file);
    int width = 0, height = 0;
    WebPGetInfo(data.data(), data.size(), &width, &height);
    std::vector<std::uint8_t> out(std::size_t(width) * height * 3);
    if (!WebPDecodeRGBInto(data.data(), data.size(), out.data(), out.size(), width * 3)) {
      state.SkipWithError("webp");
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations());
}

// Benchmarks run in the order registered, so each direct decode is reported just above its guarded
// counterpart. The header rows are in microseconds and the decodes in milliseconds: 500 in the
// first is 0.5 in the second.
BENCHMARK(BM_HeaderOnlyPng)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderOnlyJpeg)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HeaderOnlyWebp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedPng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DirectWebp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GuardedWebp)->Unit(benchmark::kMillisecond);

}  // namespace
