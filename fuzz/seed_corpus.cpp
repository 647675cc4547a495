// The seed corpora of the fuzz targets, made with the real libraries; fuzz/write_seed_corpus builds and
// runs it. Each seed is one of the layouts a target must handle, a few hundred bytes at most, so that the
// fuzzer starts from every branch instead of finding each by chance.

#include <cstdlib>
#include <filesystem>

#include <zlib.h>

#include <gtest/gtest.h>

#include "support/deflate_streams.hpp"
#include "support/test_images.hpp"

namespace velloquin::test_images {
namespace {

Bytes gradient(std::uint32_t w, std::uint32_t h, unsigned channels) {
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      for (unsigned c = 0; c < channels; ++c)
        out.push_back(static_cast<std::uint8_t>(x * 29 + y * 13 + c * 71));
    }
  }
  return out;
}

std::filesystem::path corpus(const char* target) {
  const char* root = std::getenv("VELLOQUIN_CORPUS_DIR");
  EXPECT_NE(root, nullptr);
  const std::filesystem::path out = std::filesystem::path(root != nullptr ? root : ".") / target;
  std::filesystem::create_directories(out);
  return out;
}

void expect_small(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    EXPECT_LT(std::filesystem::file_size(entry.path()), 2048u) << entry.path();
  }
}

// Files of every colour type and depth the decoders read, and the JPEG and WebP forms.
TEST(SeedCorpus, ImageDecode) {
  const std::filesystem::path out = corpus("image_decode");
  auto png8 = [&](const char* name, std::uint8_t color_type, unsigned channels) {
    write_bytes(out / name, spng_encode({.width = 6, .height = 5, .color_type = color_type}, gradient(6, 5, channels)));
  };
  png8("rgba8.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4);
  png8("rgb8.png", SPNG_COLOR_TYPE_TRUECOLOR, 3);
  png8("grey8.png", SPNG_COLOR_TYPE_GRAYSCALE, 1);
  png8("grey_alpha8.png", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 2);
  auto png16 = [&](const char* name, std::uint8_t color_type, unsigned channels) {
    const Bytes g = gradient(6, 5, channels);
    std::vector<std::uint16_t> samples;
    for (std::size_t i = 0; i < g.size(); ++i) samples.push_back(static_cast<std::uint16_t>(g[i] * 257u + i));
    write_bytes(out / name,
                spng_encode16({.width = 6, .height = 5, .color_type = color_type, .bit_depth = 16}, samples));
  };
  png16("rgba16.png", SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 4);
  png16("grey16.png", SPNG_COLOR_TYPE_GRAYSCALE, 1);
  spng_trns trns{};
  trns.n_type3_entries = 1;
  trns.type3_alpha[0] = 9;
  write_bytes(out / "palette_trns.png", spng_encode({.width = 8,
                                                     .height = 2,
                                                     .color_type = SPNG_COLOR_TYPE_INDEXED,
                                                     .bit_depth = 1,
                                                     .palette = {{1, 2, 3, 0}, {200, 100, 0, 0}},
                                                     .with_trns = true,
                                                     .trns = trns},
                                                    Bytes{0x5A, 0xA5}));
  write_bytes(out / "baseline.jpg", jpeg_encode({.width = 8, .height = 8, .quality = 50}, gradient(8, 8, 3)));
  write_bytes(out / "progressive.jpg",
              jpeg_encode({.width = 8, .height = 8, .quality = 50, .progressive = true}, gradient(8, 8, 3)));
  write_bytes(
      out / "grey.jpg",
      jpeg_encode({.width = 8, .height = 8, .components = 1, .in_space = JCS_GRAYSCALE, .quality = 50},
                  gradient(8, 8, 1)));
  write_bytes(out / "cmyk_adobe.jpg",
              jpeg_encode({.width = 8, .height = 8, .components = 4, .in_space = JCS_CMYK, .quality = 50},
                          gradient(8, 8, 4)));
  write_bytes(out / "lossy.webp", webp_encode(gradient(8, 8, 3), 8, 8, false, false, 50));
  write_bytes(out / "lossy_alpha.webp", webp_encode(gradient(8, 8, 4), 8, 8, true, false, 50));
  write_bytes(out / "lossless.webp", webp_encode(gradient(8, 8, 4), 8, 8, true, true));
  // The bytes taken as a deflate stream inside a plain PNG: width - 1, height - 1, layout (grey, RGB,
  // grey with alpha, RGBA), IDAT piece - 1, then the raw deflate data of rows under every filter.
  auto stream_seed = [&](const char* name, std::uint8_t layout, unsigned channels, int level) {
    const std::uint32_t w = 6, h = 5;
    const Bytes samples = gradient(w, h, channels);
    Bytes rows;
    for (std::uint32_t y = 0; y < h; ++y) {
      rows.push_back(static_cast<std::uint8_t>(y == 0 ? 0 : 2));  // none, then up
      for (std::size_t i = 0; i < std::size_t{w} * channels; ++i) {
        const std::size_t at = y * w * channels + i;
        rows.push_back(static_cast<std::uint8_t>(samples[at] - (y == 0 ? 0 : samples[at - w * channels])));
      }
    }
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    Bytes deflated(1024);
    z.next_in = rows.data();
    z.avail_in = static_cast<uInt>(rows.size());
    z.next_out = deflated.data();
    z.avail_out = static_cast<uInt>(deflated.size());
    deflate(&z, Z_FINISH);
    deflated.resize(deflated.size() - z.avail_out);
    deflateEnd(&z);
    Bytes bytes{static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(h - 1), layout, 16};
    bytes.insert(bytes.end(), deflated.begin(), deflated.end());
    write_bytes(out / name, bytes);
  };
  stream_seed("stream_grey.bin", 0, 1, 0);
  stream_seed("stream_rgb.bin", 1, 3, 1);
  stream_seed("stream_grey_alpha.bin", 2, 2, 6);
  stream_seed("stream_rgba.bin", 3, 4, 9);
  expect_small(out);
}

// The export encoder's input: a width byte (width - 1), a band byte, then RGBA samples.
TEST(SeedCorpus, ExportPng) {
  const std::filesystem::path out = corpus("export_png");
  auto seed = [&](const char* name, std::uint8_t width_byte, std::uint8_t band_byte, const Bytes& samples) {
    Bytes bytes{width_byte, band_byte};
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    write_bytes(out / name, bytes);
  };
  seed("one_pixel", 0, 0, {10, 20, 30, 40});
  seed("gradient", 7, 1, gradient(8, 6, 4));
  seed("flat_rows", 15, 2, flat(16, 5, {0, 255, 0, 255}));
  seed("wide", 255, 0, gradient(256, 1, 4));
  expect_small(out);
}

// The strict inflater's target: a mode byte (see the target), then a stream or what makes one. Streams
// of the compressors at every setting and the hand-made ones where inflaters differ.
TEST(SeedCorpus, StrictInflate) {
  using deflate_streams::BitWriter;
  using deflate_streams::fixed_literal;
  const std::filesystem::path out = corpus("strict_inflate");
  auto seed = [&](const std::string& name, std::uint8_t mode, const Bytes& rest) {
    Bytes bytes{mode};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    write_bytes(out / name, bytes);
  };
  Bytes text;
  for (int i = 0; i < 40; ++i) {
    for (const char* word : {"frame ", "sheet ", "key ", "bounds "}) text.insert(text.end(), word, word + 6);
  }
  const Bytes pixels = gradient(12, 10, 4);
  for (int level : {0, 1, 6, 9}) {
    for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
      const std::string suffix = std::to_string(level) + "_" + std::to_string(strategy);
      seed("zlib_text_" + suffix, 0, deflate_streams::zlib_deflate(text, level, strategy));
      seed("zlib_pixels_" + suffix, 0, deflate_streams::zlib_deflate(pixels, level, strategy));
    }
  }
  for (int level : {1, 6, 12}) {
    seed("libdeflate_text_" + std::to_string(level), 0, deflate_streams::libdeflate_deflate(text, level));
    seed("libdeflate_pixels_" + std::to_string(level), 0, deflate_streams::libdeflate_deflate(pixels, level));
  }

  // Fixed blocks: the two length codes and two distance codes zlib refuses, sound and too-far matches.
  auto fixed = [](std::initializer_list<unsigned> literals, unsigned length_code, unsigned distance_code) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (unsigned s : literals) fixed_literal(w, s);
    fixed_literal(w, length_code);
    w.code(distance_code, 5);
    fixed_literal(w, 256);
    return w.bytes;
  };
  seed("fixed_length_286", 0, fixed({'a'}, 286, 0));
  seed("fixed_length_287", 0, fixed({'a'}, 287, 0));
  seed("fixed_distance_30", 0, fixed({'a', 'b'}, 257, 30));
  seed("fixed_distance_31", 0, fixed({'a', 'b'}, 257, 31));
  seed("fixed_distance_all_written", 0, fixed({'a', 'b'}, 257, 1));
  seed("fixed_distance_one_too_far", 0, fixed({'a', 'b'}, 257, 2));
  // A match from 32768 bytes back, the whole window, after a run that fills it.
  {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    fixed_literal(w, 'x');
    fixed_literal(w, 0);
    for (int i = 0; i < 127; ++i) fixed_literal(w, 285), w.code(0, 5);   // 258 bytes, 1 back
    fixed_literal(w, 280), w.put(0, 4), w.code(29, 5), w.put(8191, 13);  // 115 bytes, 32768 back
    fixed_literal(w, 256);
    seed("fixed_whole_window", 0, w.bytes);
  }
  // Dynamic blocks: over-declared counts, an empty distance code used, the unused bit of a one-symbol code.
  std::vector<unsigned> litlen(258, 0);
  litlen['a'] = 1, litlen[256] = 2, litlen[257] = 2;
  const auto lit = deflate_streams::canonical(litlen);
  const std::pair<unsigned, unsigned> a{lit['a'], 1}, match{lit[257], 2}, end{lit[256], 2};
  std::vector<unsigned> litlen_288 = litlen;
  litlen_288.resize(288, 0);
  seed("dynamic_288_lengths", 0, deflate_streams::dynamic_block(litlen_288, {1}, {a, end}));
  std::vector<unsigned> dist_32(32, 0);
  dist_32[31] = 1;
  seed("dynamic_32_distances", 0, deflate_streams::dynamic_block(litlen, dist_32, {a, match, {0, 1}, end}));
  seed("dynamic_empty_distance_used", 0,
       deflate_streams::dynamic_block(litlen, {0}, {a, match, {0, 1}, end}));
  seed("dynamic_one_distance_other_bit", 0,
       deflate_streams::dynamic_block(litlen, {1}, {a, match, {1, 1}, end}));
  // Stored blocks: one, an empty one before a fixed block, a wrong complement, block type 3.
  seed("stored", 0, Bytes{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'});
  {
    BitWriter w;
    w.put(0, 3);
    w.align();
    w.put(0xFFFF0000u, 32);
    w.put(1, 1);
    w.put(1, 2);
    fixed_literal(w, 'a');
    fixed_literal(w, 256);
    seed("stored_empty_then_fixed", 0, w.bytes);
  }
  seed("stored_wrong_complement", 0, Bytes{0x01, 0x03, 0x00, 0xFD, 0xFF, 'a', 'b', 'c'});
  seed("block_type_3", 0, Bytes{0x07, 0x00});

  // Data for the compressors, as (byte, count) runs of nearly Fibonacci counts: codes of up to 15 bits.
  Bytes runs;
  for (unsigned i = 0, f0 = 1, f1 = 1; i < 24; ++i, f1 = f0 + f1, f0 = f1 - f0) {
    runs.push_back(static_cast<std::uint8_t>('A' + i));
    unsigned c = 0;
    while (c < 255 && (c + 1) * (c + 1) / 8 + 1 <= f0) ++c;
    runs.push_back(static_cast<std::uint8_t>(c));
  }
  for (std::uint8_t setting : {0x80 | 2, 0x80 | 29, 0x80 | 41, 6}) {
    Bytes rest{setting, 0, 0};
    rest.insert(rest.end(), runs.begin(), runs.end());
    seed("zlib_runs_" + std::to_string(setting), 0x08, rest);
  }
  for (std::uint8_t setting : {0x80 | 0, 0x80 | 5, 0x80 | 11}) {
    Bytes rest{setting, 0, 0};
    rest.insert(rest.end(), runs.begin(), runs.end());
    seed("libdeflate_runs_" + std::to_string(setting), 0x10, rest);
  }
  // Dynamic blocks from code lengths of 1 to 15 bits, made complete, with their symbols.
  for (unsigned counts : {0u, 29u}) {
    Bytes rest{static_cast<std::uint8_t>(counts), static_cast<std::uint8_t>(counts), 3};
    for (unsigned i = 0; i < 158; ++i)
      rest.push_back(static_cast<std::uint8_t>((1 + i % 15) | (1 + (i + 7) % 15) << 4));
    for (unsigned i = 0; i < 300; ++i) rest.push_back(static_cast<std::uint8_t>(i * 67 + 13));
    seed("dynamic_long_codes_" + std::to_string(counts), 0x18, rest);
  }
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_LT(std::filesystem::file_size(entry.path()), 4096u) << entry.path();
  }
}

}  // namespace
}  // namespace velloquin::test_images
