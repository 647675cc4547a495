// The floor of an export job: what no export of it can do without. Every input frame decoded once, to
// 8-bit RGBA, with a bare libspng call; every output image (the exported frames and the sheet, read back
// beforehand and not timed) deflated once with libdeflate at its fastest level, its rows unfiltered (filter
// byte 0, no search). Nothing is keyed, measured, resampled, copied or written. The work is spread over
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
#include <spng.h>

namespace {

namespace fs = std::filesystem;

std::vector<fs::path> pngs_below(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// Decodes a PNG file to 8-bit RGBA into `out`, growing it only when too small; false on any failure.
bool decode(const std::vector<std::uint8_t>& file, std::unique_ptr<std::uint8_t[]>& out, std::size_t& capacity,
            std::uint32_t& width, std::uint32_t& height) {
  spng_ctx* ctx = spng_ctx_new(0);
  if (ctx == nullptr) return false;
  bool ok = spng_set_png_buffer(ctx, file.data(), file.size()) == 0;
  spng_ihdr ihdr{};
  std::size_t size = 0;
  ok = ok && spng_get_ihdr(ctx, &ihdr) == 0 && spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size) == 0;
  if (ok && size > capacity) {
    out = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    capacity = size;
  }
  ok = ok && spng_decode_image(ctx, out.get(), size, SPNG_FMT_RGBA8, 0) == 0;
  spng_ctx_free(ctx);
  width = ihdr.width;
  height = ihdr.height;
  return ok;
}

// What the deflate step is handed: the image's rows, each behind its filter byte 0.
std::vector<std::uint8_t> unfiltered_rows(const std::vector<std::uint8_t>& file) {
  std::unique_ptr<std::uint8_t[]> pixels;
  std::size_t capacity = 0;
  std::uint32_t width = 0, height = 0;
  if (!decode(file, pixels, capacity, width, height)) return {};
  const std::size_t stride = std::size_t{width} * 4;
  std::vector<std::uint8_t> rows((stride + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[(stride + 1) * y] = 0;
    std::memcpy(rows.data() + (stride + 1) * y + 1, pixels.get() + stride * y, stride);
  }
  return rows;
}

double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  std::size_t threads = 0;
  std::vector<fs::path> inputs, outputs;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--threads") {
      threads = std::stoul(argv[i + 1]);
    } else if (flag == "--inputs") {
      for (const fs::path& p : pngs_below(argv[i + 1])) inputs.push_back(p);
    } else if (flag == "--outputs") {
      for (const fs::path& p : pngs_below(argv[i + 1])) outputs.push_back(p);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  if (threads == 0) {
    cpu_set_t set;
    threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }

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
      std::unique_ptr<std::uint8_t[]> pixels, deflated;
      std::size_t pixel_capacity = 0, deflated_capacity = 0;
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
          if (!decode(encoded[k - raw.size()], pixels, pixel_capacity, width, height)) failed = true;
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
