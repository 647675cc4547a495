// The floor of an export job: the bare libraries doing what no export of it can do without, measured three
// ways in one run, each on --threads threads (0: one per usable core), each image one task:
//
//   old      every input decoded once; every output image deflated with its rows unfiltered (filter
//            byte 0, no search). Cheaper than the export's own files allow, which must be adaptively
//            filtered: the floor of earlier measurements, kept for comparison.
//   kept     every input decoded once, as the export does when its bounds pre-pass keeps the keyed frames
//            it measured; every output row adaptively filtered (the cheapest of PNG's five filters, the
//            vector filter of image_encode, the fastest choice we have) and the whole image deflated at
//            the fastest level of the fastest deflater here, ISA-L's level 1 (on these rows 5-8 times as
//            fast as libdeflate's level 1 and zlib's level 1, at libdeflate's size).
//   ordered  as kept, but every input decoded twice: the pre-pass decodes each frame and keeps nothing,
//            and the composition decodes it again.
//   kept-libdeflate  as kept, deflated by libdeflate's fastest level instead: the floor as it was
//            measured before the export deflated with ISA-L, kept for comparison.
//
// Each output is deflated in bands of about 1 MiB of rows, as the export deflates its sheet, each band one
// task, so that a large sheet spreads over the cores as the export's does; every band is a whole stream of
// its own, which costs what the continued stream would within a fraction of a percent. A decode is
// bare_png_decode.hpp's (libdeflate inflating the whole stream at once and our vector unfilter). The outputs
// (the exported frames and the sheet) are read and decoded beforehand, untimed. Nothing is keyed, measured,
// resampled, copied or written. Each worker's buffers are made before the clock starts, as large as its
// largest task needs, and reused by every task and every way.
//
//     export_floor --threads N --inputs DIR --outputs DIR [--outputs DIR ...]
//
// Every *.png below an inputs folder is decoded, every *.png below an outputs folder deflated. Prints one
// line of JSON: per way the wall and CPU seconds of its timed part and its deflated bytes; "wall" and
// "cpu" at the top are the old floor's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <libdeflate.h>

#include "bare_png_decode.hpp"
#include "floor_common.hpp"
#include "image_encode/png_row_filter.hpp"

namespace {

using namespace velloquin::bench;

struct Output {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 8-bit RGBA
};

enum class Deflater { isal, libdeflate };

struct Way {
  const char* name;
  unsigned decodes;
  bool filtered;
  Deflater deflater;
};

struct Figures {
  double wall = 0;
  double cpu = 0;
  std::uint64_t deflated_bytes = 0;
};

// One thread's working memory, sized before the clock starts.
struct Worker {
  BareDecoder decoder;
  std::vector<std::uint8_t> pixels;
  std::vector<std::uint8_t> rows;
  std::vector<std::uint8_t> scratch;
  std::vector<std::uint8_t> deflated;
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(1);
  FastestDeflater fastest;
  ~Worker() { libdeflate_free_compressor(compressor); }

  // A whole zlib stream of the rows at the fastest level; 0 when it does not fit.
  std::size_t deflate(Deflater deflater, std::size_t length) {
    if (deflater == Deflater::libdeflate) {
      return libdeflate_zlib_compress(compressor, rows.data(), length, deflated.data(), deflated.size());
    }
    return fastest.deflate(rows.data(), length, deflated.data(), deflated.size());
  }
};

// Rows of an output deflated as one task.
struct Band {
  const Output* image;
  std::uint32_t first;
  std::uint32_t rows;
};

// Raw bytes a band holds, about: the export's sheet bands.
constexpr std::size_t kBandBytes = 1 << 20;

// The band's rows, each behind its filter byte: none, or the adaptive choice.
void filter_rows(const Band& band, bool filtered, Worker& worker) {
  const Output& image = *band.image;
  const std::size_t stride = std::size_t{image.width} * 4;
  std::uint8_t* rows = worker.rows.data();
  for (std::uint32_t y = band.first; y < band.first + band.rows; ++y) {
    std::uint8_t* line = rows + (stride + 1) * (y - band.first);
    const std::uint8_t* row = image.pixels.data() + stride * y;
    if (!filtered) {
      line[0] = 0;
      std::memcpy(line + 1, row, stride);
      continue;
    }
    const std::span<const std::uint8_t> above =
        y == 0 ? std::span<const std::uint8_t>() : std::span(row - stride, stride);
    velloquin::image_encode::filter_row_adaptive(std::span(row, stride), above, std::span(line, stride + 1),
                                                 std::span(worker.scratch.data(), stride * 4));
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<FloorArgs> args = read_floor_args(argc, argv, true);
  if (!args) return 2;
  const std::size_t threads = args->threads;

  std::vector<std::vector<std::uint8_t>> encoded;
  for (const fs::path& p : args->inputs) encoded.push_back(read_file(p));
  std::vector<Output> outputs;
  {
    BareDecoder decoder;
    for (const fs::path& p : args->outputs) {
      Output out;
      unsigned channels = 0;
      if (!decoder.decode(read_file(p), out.pixels, out.width, out.height, channels) || channels != 4) {
        std::fprintf(stderr, "%s is not an 8-bit RGBA PNG\n", p.c_str());
        return 1;
      }
      outputs.push_back(std::move(out));
    }
  }
  // The largest images (the sheet) first, so that no thread is left with one at the end.
  std::sort(outputs.begin(), outputs.end(),
            [](const Output& a, const Output& b) { return a.pixels.size() > b.pixels.size(); });

  // Every worker's buffers as large as its largest task needs, touched once.
  std::size_t largest_input = 0, largest_row = 0, largest_rows = 0;
  for (const std::vector<std::uint8_t>& file : encoded) {
    if (file.size() >= 24) {
      const auto be32 = [&](std::size_t at) {
        return std::size_t{file[at]} << 24 | std::size_t{file[at + 1]} << 16 |
               std::size_t{file[at + 2]} << 8 | file[at + 3];
      };
      largest_input = std::max(largest_input, (be32(16) * 4 + 1) * be32(20));
    }
  }
  std::vector<Band> bands;
  for (const Output& out : outputs) {
    const std::size_t stride = std::size_t{out.width} * 4 + 1;
    const std::uint32_t band_rows = static_cast<std::uint32_t>(
        std::clamp<std::size_t>(kBandBytes / stride, 1, std::max<std::uint32_t>(out.height, 1)));
    for (std::uint32_t first = 0; first < out.height; first += band_rows) {
      bands.push_back({&out, first, std::min(band_rows, out.height - first)});
      largest_rows = std::max(largest_rows, stride * bands.back().rows);
    }
    largest_row = std::max<std::size_t>(largest_row, std::size_t{out.width} * 4);
  }
  std::vector<std::unique_ptr<Worker>> workers;
  for (std::size_t t = 0; t < threads; ++t) {
    auto worker = std::make_unique<Worker>();
    worker->pixels.assign(largest_input, 1);
    worker->rows.assign(largest_rows, 1);
    worker->scratch.assign(largest_row * 4, 1);
    worker->deflated.assign(libdeflate_zlib_compress_bound(worker->compressor, largest_rows) + 1024, 1);
    if (!encoded.empty()) {
      std::uint32_t width = 0, height = 0;
      unsigned channels = 0;
      worker->decoder.decode(encoded.front(), worker->pixels, width, height, channels);
    }
    workers.push_back(std::move(worker));
  }

  const Way ways[] = {{"old", 1, false, Deflater::isal},
                      {"kept", 1, true, Deflater::isal},
                      {"ordered", 2, true, Deflater::isal},
                      {"kept-libdeflate", 1, true, Deflater::libdeflate}};
  Figures figures[std::size(ways)];
  std::atomic<bool> failed{false};
  for (std::size_t w = 0; w < std::size(ways); ++w) {
    const Way& way = ways[w];
    const std::size_t tasks = bands.size() + encoded.size() * way.decodes;
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> deflated_bytes{0};
    const double cpu_start = cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> pool;
    for (std::size_t t = 0; t < threads; ++t) {
      pool.emplace_back([&, worker = workers[t].get()] {
        for (std::size_t k; (k = next++) < tasks;) {
          if (k < bands.size()) {
            const Band& band = bands[k];
            filter_rows(band, way.filtered, *worker);
            const std::size_t length = (std::size_t{band.image->width} * 4 + 1) * band.rows;
            const std::size_t n = worker->deflate(way.deflater, length);
            if (n == 0) failed = true;
            deflated_bytes += n;
          } else {
            std::uint32_t width = 0, height = 0;
            unsigned channels = 0;
            if (!worker->decoder.decode(encoded[(k - bands.size()) % encoded.size()], worker->pixels, width,
                                        height, channels) ||
                channels != 4) {
              failed = true;
            }
          }
        }
      });
    }
    for (std::thread& t : pool) t.join();
    figures[w].wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    figures[w].cpu = cpu_seconds() - cpu_start;
    figures[w].deflated_bytes = deflated_bytes;
  }
  if (failed) {
    std::fprintf(stderr, "a decode or deflate failed\n");
    return 1;
  }
  std::printf("{\"wall\": %.6f, \"cpu\": %.6f, \"threads\": %zu, \"decoded\": %zu, \"deflated\": %zu",
              figures[0].wall, figures[0].cpu, threads, encoded.size(), outputs.size());
  for (std::size_t w = 0; w < std::size(ways); ++w) {
    std::printf(
        ", \"%s\": {\"wall\": %.6f, \"cpu\": %.6f, \"decodes\": %u, \"filtered\": %s, \"deflatedBytes\": "
        "%llu}",
        ways[w].name, figures[w].wall, figures[w].cpu, ways[w].decodes, ways[w].filtered ? "true" : "false",
        static_cast<unsigned long long>(figures[w].deflated_bytes));
  }
  std::printf("}\n");
  return 0;
}
