#pragma once

// What the bare-library floors (export_floor, import_floor) share: their command line, the files they
// read before the clock starts, the rows they hand to the deflate step, the fastest deflate and the CPU
// time they report.

#include <isa-l/igzip_lib.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace velloquin::bench {

namespace fs = std::filesystem;

// ISA-L's level 1, the fastest deflater here, with its state and level buffer kept between calls.
class FastestDeflater {
 public:
  // A whole zlib stream of `length` bytes from `in` into `out`; 0 when it does not fit.
  std::size_t deflate(const std::uint8_t* in, std::size_t length, std::uint8_t* out, std::size_t capacity) {
    isal_deflate_stateless_init(&stream_);
    stream_.level = 1;
    stream_.level_buf = level_buffer_.data();
    stream_.level_buf_size = static_cast<std::uint32_t>(level_buffer_.size());
    stream_.gzip_flag = IGZIP_ZLIB;
    stream_.next_in = const_cast<std::uint8_t*>(in);
    stream_.avail_in = static_cast<std::uint32_t>(length);
    stream_.next_out = out;
    stream_.avail_out = static_cast<std::uint32_t>(capacity);
    stream_.end_of_stream = 1;
    if (isal_deflate_stateless(&stream_) != COMP_OK) return 0;
    return capacity - stream_.avail_out;
  }

 private:
  isal_zstream stream_{};
  std::vector<std::uint8_t> level_buffer_ = std::vector<std::uint8_t>(ISAL_DEF_LVL1_DEFAULT, 1);
};

inline std::vector<fs::path> pngs_below(const fs::path& root) {
  std::vector<fs::path> out;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() == ".png") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// --threads N (0: one per usable core), --inputs DIR and, where the floor has them, --outputs DIR, each
// folder's *.png below it; nothing on an unknown argument.
struct FloorArgs {
  std::size_t threads = 0;
  std::vector<fs::path> inputs;
  std::vector<fs::path> outputs;
};

inline std::optional<FloorArgs> read_floor_args(int argc, char** argv, bool with_outputs) {
  FloorArgs args;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--threads") {
      args.threads = std::stoul(argv[i + 1]);
    } else if (flag == "--inputs") {
      for (const fs::path& p : pngs_below(argv[i + 1])) args.inputs.push_back(p);
    } else if (flag == "--outputs" && with_outputs) {
      for (const fs::path& p : pngs_below(argv[i + 1])) args.outputs.push_back(p);
    } else {
      std::fprintf(stderr, "unknown argument %s\n", argv[i]);
      return std::nullopt;
    }
  }
  if (args.threads == 0) {
    cpu_set_t set;
    args.threads = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
  }
  return args;
}

// What the deflate step is handed: the image's rows, each behind its filter byte 0.
inline void unfiltered_rows(const std::uint8_t* pixels, std::uint32_t width, std::uint32_t height,
                            unsigned channels, std::vector<std::uint8_t>& rows) {
  const std::size_t stride = std::size_t{width} * channels;
  rows.resize((stride + 1) * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    rows[(stride + 1) * y] = 0;
    std::memcpy(rows.data() + (stride + 1) * y + 1, pixels + stride * y, stride);
  }
}

}  // namespace velloquin::bench
