// The floor of an image-sequence import: what no import of those images can do without. Every source image
// decoded once (the bare decode of bare_png_decode.hpp: libdeflate inflating the whole stream at once and
// our vector unfilter), its frame deflated once at the fastest level of the fastest deflater here (ISA-L's
// level 1, which the workspace's frames are written with too) with its rows unfiltered (filter byte 0, no
// search), its thumbnail reduced by our box reduction and deflated likewise. Nothing is
// validated, checked or written. The work is spread over --threads threads (0: one per usable core), each
// image one task, every buffer kept per thread; the files are read into memory before the clock starts.
//
//     import_floor --threads N --inputs DIR
//
// Prints one line of JSON: wall and CPU seconds of the timed part, the count and the bytes deflated.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <libdeflate.h>

#include "bare_png_decode.hpp"
#include "floor_common.hpp"
#include "image_decode/box_reduce.hpp"

namespace {

namespace fs = std::filesystem;
using namespace velloquin;

// The thumbnail box's rule: fit 240 x 180, the aspect ratio kept, each side at least 1.
std::uint32_t scaled(std::uint32_t side, double factor) {
  return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::round(side * factor)));
}

struct Worker {
  bench::BareDecoder decoder;
  image_decode::DecodedImage image;
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> deflated;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  bench::FastestDeflater fastest;
  ~Worker() { libdeflate_free_compressor(compressor); }

  // Rows behind filter byte 0, deflated; the bytes it took, 0 on failure.
  std::size_t deflate(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                      unsigned channels) {
    const std::size_t stride = std::size_t{width} * channels;
    rows.resize((stride + 1) * height);
    for (std::uint32_t y = 0; y < height; ++y) {
      rows[(stride + 1) * y] = 0;
      std::memcpy(rows.data() + (stride + 1) * y + 1, pixels + stride * y, stride);
    }
    deflated.resize(libdeflate_zlib_compress_bound(compressor, rows.size()) + 1024);
    return fastest.deflate(rows.data(), rows.size(), deflated.data(), deflated.size());
  }

  std::size_t import(const std::vector<std::uint8_t>& file) {
    unsigned channels = 0;
    if (!decoder.decode(file, image.samples8, image.width, image.height, channels)) return 0;
    image.color = channels == 4   ? image_decode::ColorType::rgba8
                  : channels == 2 ? image_decode::ColorType::grey_alpha8
                                  : image_decode::ColorType::grey8;
    const std::size_t frame = deflate(image.samples8.data(), image.width, image.height, channels);
    const double factor = std::min(240.0 / image.width, 180.0 / image.height);
    const image_decode::DecodedImage thumbnail =
        image_decode::reduce_box(image, scaled(image.width, factor), scaled(image.height, factor));
    const std::size_t thumb = deflate(thumbnail.samples8.data(), thumbnail.width, thumbnail.height, channels);
    return frame == 0 || thumb == 0 ? 0 : frame + thumb;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const std::optional<bench::FloorArgs> args = bench::read_floor_args(argc, argv, false);
  if (!args) return 2;
  const std::size_t threads = args->threads;
  const std::vector<fs::path>& inputs = args->inputs;
  std::vector<std::vector<std::uint8_t>> encoded;
  for (const fs::path& p : inputs) encoded.push_back(bench::read_file(p));

  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> deflated_bytes{0};
  const double cpu_start = bench::cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      Worker worker;
      for (std::size_t k; (k = next++) < encoded.size();) {
        const std::size_t bytes = worker.import(encoded[k]);
        if (bytes == 0) failed = true;
        deflated_bytes += bytes;
      }
    });
  }
  for (std::thread& t : pool) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = bench::cpu_seconds() - cpu_start;
  if (failed) {
    std::fprintf(stderr, "a decode or deflate failed\n");
    return 1;
  }
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"threads\": %zu, \"images\": %zu, \"deflatedBytes\": %llu}\n",
              wall, cpu, threads, encoded.size(), static_cast<unsigned long long>(deflated_bytes));
  return 0;
}
