// The floor of an export job: what no export of it can do without. Every input frame decoded once, to
// 8-bit RGBA, by the bare decode of bare_png_decode.hpp (libdeflate inflating the whole stream at once and
// our vector unfilter); every output image (the exported frames and the sheet, read back beforehand and not
// timed) deflated once with libdeflate at its fastest level, its rows unfiltered (filter byte 0, no search).
// Nothing is keyed, measured, resampled, copied or written. The work is spread over
// --threads threads (0: one per usable core), each image one task; buffers are made once per thread and
// reused, so the time is the libraries' own.
//
//     export_floor --threads N --inputs DIR --outputs DIR [--outputs DIR ...]
//
// Every *.png below an inputs folder is decoded, every *.png below an outputs folder deflated. Prints one
// line of JSON: wall and CPU seconds of the timed part, and the counts.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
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

namespace {

using namespace velloquin::bench;

// Decodes a PNG file to 8-bit RGBA into `out`, growing it only when too small; false on any failure.
bool decode(velloquin::bench::BareDecoder& decoder, const std::vector<std::uint8_t>& file,
            std::vector<std::uint8_t>& out, std::uint32_t& width, std::uint32_t& height) {
  unsigned channels = 0;
  return decoder.decode(file, out, width, height, channels) && channels == 4;
}

// What the deflate step is handed for an output image.
std::vector<std::uint8_t> unfiltered_rows(const std::vector<std::uint8_t>& file) {
  velloquin::bench::BareDecoder decoder;
  std::vector<std::uint8_t> pixels, rows;
  std::uint32_t width = 0, height = 0;
  if (!decode(decoder, file, pixels, width, height)) return {};
  velloquin::bench::unfiltered_rows(pixels.data(), width, height, 4, rows);
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<FloorArgs> args = read_floor_args(argc, argv, true);
  if (!args) return 2;
  const std::size_t threads = args->threads;
  const std::vector<fs::path>& inputs = args->inputs;
  const std::vector<fs::path>& outputs = args->outputs;

  // Read (and, for the outputs, decoded) before the clock starts: only the two steps are timed.
  std::vector<std::vector<std::uint8_t>> encoded;
  for (const fs::path& p : inputs) encoded.push_back(read_file(p));
  std::vector<std::vector<std::uint8_t>> raw;
  for (const fs::path& p : outputs) raw.push_back(unfiltered_rows(read_file(p)));
  // The largest images (the sheet) first, so that no thread is left with one at the end.
  std::sort(raw.begin(), raw.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); });

  const std::size_t tasks = encoded.size() + raw.size();
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::atomic<std::uint64_t> deflated_bytes{0};
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (std::size_t t = 0; t < threads; ++t) {
    pool.emplace_back([&] {
      velloquin::bench::BareDecoder decoder;
      std::vector<std::uint8_t> pixels;
      std::unique_ptr<std::uint8_t[]> deflated;
      std::size_t deflated_capacity = 0;
      libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
      for (std::size_t k; (k = next++) < tasks;) {
        if (k < raw.size()) {
          const std::vector<std::uint8_t>& rows = raw[k];
          const std::size_t bound = libdeflate_zlib_compress_bound(compressor, rows.size());
          if (bound > deflated_capacity) {
            deflated = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
            deflated_capacity = bound;
          }
          const std::size_t n = libdeflate_zlib_compress(compressor, rows.data(), rows.size(), deflated.get(), bound);
          if (n == 0) failed = true;
          deflated_bytes += n;
        } else {
          std::uint32_t width = 0, height = 0;
          if (!decode(decoder, encoded[k - raw.size()], pixels, width, height)) failed = true;
        }
      }
      libdeflate_free_compressor(compressor);
    });
  }
  for (std::thread& t : pool) t.join();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double cpu = cpu_seconds() - cpu_start;
  if (failed) {
    std::fprintf(stderr, "a decode or deflate failed\n");
    return 1;
  }
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"threads\": %zu, \"decoded\": %zu, \"deflated\": %zu, "
              "\"deflatedBytes\": %llu}\n",
              wall, cpu, threads, encoded.size(), raw.size(), static_cast<unsigned long long>(deflated_bytes));
  return 0;
}
