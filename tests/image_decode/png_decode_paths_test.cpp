// The plain path against the general decoder (libspng) over every kind of PNG the decode tests hold: each
// layout and bit depth libspng writes, palettes and transparency, interlaced files, every filter, streams of
// every zlib and libdeflate level split over IDAT chunks, the corpus of the fuzz target, the hostile files,
// and every cut and many damaged bytes of the plain ones. For each file the two answer alike: the same
// samples in the same layout, or the same error text.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "image_decode/plain_png.hpp"
#include "image_decode/png_codec.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/test_images.hpp"

namespace velloquin::image_decode {
namespace {

using test_images::Bytes;

struct Fixture {
  std::string name;
  Bytes file;
};

// Counts how many files each side took, so that the set is seen to reach both.
struct Tally {
  int plain = 0;
  int general = 0;
  int refused = 0;
};

void expect_same_answer(const Fixture& f, Tally& tally) {
  const std::optional<ValidatedSize> size = png_header_size(f.file);
  const ValidatedSize expected = size.value_or(ValidatedSize{1, 1});
  const EncodedInput input{nullptr, f.file, 0};
  const CodecResult<DecodedImage> both = png_decode(input, expected, DecodeLimits{});
  const CodecResult<DecodedImage> general = png_decode_general(input, expected, DecodeLimits{});
  ASSERT_EQ(both.has_value(), general.has_value()) << f.name << ": " << (both ? "decoded" : both.error())
                                                   << " / " << (general ? "decoded" : general.error());
  if (!both) {
    EXPECT_EQ(both.error(), general.error()) << f.name;
    ++tally.refused;
    return;
  }
  EXPECT_EQ(both->width, general->width) << f.name;
  EXPECT_EQ(both->height, general->height) << f.name;
  EXPECT_EQ(both->color, general->color) << f.name;
  EXPECT_EQ(both->samples8, general->samples8) << f.name;
  EXPECT_EQ(both->samples16, general->samples16) << f.name;
  ++(decode_plain_png(f.file, expected, DecodeLimits{}) ? tally.plain : tally.general);
}

// The same file opened, with its bytes read already: a file the plain path leaves is read by libspng from
// the file, which still stands at its start, and answers as the general decoder does.
void expect_same_answer_from_file(const Fixture& f) {
  const std::optional<ValidatedSize> size = png_header_size(f.file);
  const ValidatedSize expected = size.value_or(ValidatedSize{1, 1});
  std::unique_ptr<std::FILE, decltype(&std::fclose)> file(std::tmpfile(), &std::fclose);
  ASSERT_TRUE(file);
  if (!f.file.empty()) ASSERT_EQ(std::fwrite(f.file.data(), 1, f.file.size(), file.get()), f.file.size());
  std::rewind(file.get());
  const CodecResult<DecodedImage> read =
      png_decode(EncodedInput{file.get(), {}, f.file.size(), f.file}, expected, DecodeLimits{});
  const CodecResult<DecodedImage> general =
      png_decode_general(EncodedInput{nullptr, f.file, 0, {}}, expected, {});
  ASSERT_EQ(read.has_value(), general.has_value()) << f.name;
  if (!read) {
    EXPECT_EQ(read.error(), general.error()) << f.name;
    return;
  }
  EXPECT_EQ(read->samples8, general->samples8) << f.name;
  EXPECT_EQ(read->samples16, general->samples16) << f.name;
}

unsigned png_channels(std::uint8_t color_type) {
  return color_type == 0 || color_type == 3 ? 1 : color_type == 2 ? 3 : color_type == 4 ? 2 : 4;
}

// Samples with runs and noise, so that every filter meets both.
Bytes samples_for(std::size_t n, unsigned seed) {
  std::mt19937 random(seed);
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i % 11 < 5 ? 40 : random());
  return out;
}

// PNG's filters in the encoding direction over packed rows of `stride` bytes, `bpp` bytes a pixel (at
// least 1).
Bytes filtered_rows(const Bytes& raw, std::size_t stride, std::uint32_t rows, unsigned bpp,
                    const std::function<std::uint8_t(std::uint32_t)>& filter) {
  Bytes out;
  for (std::uint32_t y = 0; y < rows; ++y) {
    const std::uint8_t type = filter(y);
    out.push_back(type);
    const std::uint8_t* row = raw.data() + y * stride;
    const std::uint8_t* prior = y == 0 ? nullptr : row - stride;
    for (std::size_t i = 0; i < stride; ++i) {
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = prior ? prior[i] : 0;
      const int c = i >= bpp && prior ? prior[i - bpp] : 0;
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      const int predicted[5] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : (pb <= pc ? b : c)};
      out.push_back(static_cast<std::uint8_t>(row[i] - predicted[type]));
    }
  }
  return out;
}

Bytes zlib_stream(const Bytes& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 15, 8, strategy), Z_OK);
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

Bytes libdeflate_stream(const Bytes& data, int level) {
  auto* compressor = libdeflate_alloc_compressor(level);
  Bytes out(libdeflate_zlib_compress_bound(compressor, data.size()));
  out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

struct Parts {
  std::uint32_t width = 9, height = 7;
  std::uint8_t bit_depth = 8, color_type = 6, interlace = 0;
  std::vector<std::pair<std::string, Bytes>> before_idat;
  std::vector<std::pair<std::string, Bytes>> after_idat;
  std::size_t idat_piece = 0;  // 0: one IDAT chunk
};

Bytes assemble(const Parts& parts, const Bytes& stream) {
  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  test_images::put_be32(ihdr, parts.width);
  test_images::put_be32(ihdr, parts.height);
  ihdr.insert(ihdr.end(), {parts.bit_depth, parts.color_type, 0, 0, parts.interlace});
  test_images::put_chunk(file, "IHDR", ihdr);
  for (const auto& [type, data] : parts.before_idat) test_images::put_chunk(file, type.c_str(), data);
  const std::size_t piece =
      parts.idat_piece == 0 ? std::max<std::size_t>(stream.size(), 1) : parts.idat_piece;
  for (std::size_t at = 0; at < stream.size() || at == 0; at += piece) {
    test_images::put_chunk(
        file, "IDAT",
        Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
              stream.begin() + static_cast<std::ptrdiff_t>(std::min(stream.size(), at + piece))));
    if (stream.empty()) break;
  }
  for (const auto& [type, data] : parts.after_idat) test_images::put_chunk(file, type.c_str(), data);
  test_images::put_chunk(file, "IEND", {});
  return file;
}

// The rows of an image (or, interlaced, of its seven passes) filtered and deflated.
Bytes image_stream(const Parts& parts, unsigned seed, int level, int strategy,
                   const std::function<std::uint8_t(std::uint32_t)>& filter) {
  const unsigned bits = png_channels(parts.color_type) * parts.bit_depth;
  const unsigned bpp = std::max(1u, bits / 8);
  auto pass_rows = [&](std::uint32_t w, std::uint32_t h, unsigned pass_seed) {
    const std::size_t stride = (std::size_t{w} * bits + 7) / 8;
    return filtered_rows(samples_for(stride * h, pass_seed), stride, h, bpp, filter);
  };
  Bytes filtered;
  if (parts.interlace == 0) {
    filtered = pass_rows(parts.width, parts.height, seed);
  } else {
    static constexpr std::uint32_t kPass[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (unsigned p = 0; p < 7; ++p) {
      const auto [x0, y0, dx, dy] = kPass[p];
      const std::uint32_t w = parts.width > x0 ? (parts.width - x0 + dx - 1) / dx : 0;
      const std::uint32_t h = parts.height > y0 ? (parts.height - y0 + dy - 1) / dy : 0;
      if (w == 0 || h == 0) continue;
      const Bytes rows = pass_rows(w, h, seed + p);
      filtered.insert(filtered.end(), rows.begin(), rows.end());
    }
  }
  return level < 0 ? libdeflate_stream(filtered, -level) : zlib_stream(filtered, level, strategy);
}

std::uint8_t every_filter(std::uint32_t y) {
  return static_cast<std::uint8_t>((y * 3 + 1) % 5);
}

std::vector<Fixture> fixtures() {
  std::vector<Fixture> out;
  unsigned seed = 1;
  // A full palette, so that every index is in it.
  Bytes palette(256 * 3);
  for (std::size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<std::uint8_t>(i * 7);

  // Every colour type and bit depth, plain and interlaced, with and without transparency.
  const std::pair<std::uint8_t, std::vector<std::uint8_t>> kinds[] = {
      {0, {1, 2, 4, 8, 16}}, {2, {8, 16}}, {3, {1, 2, 4, 8}}, {4, {8, 16}}, {6, {8, 16}}};
  for (const auto& [color_type, depths] : kinds) {
    for (std::uint8_t depth : depths) {
      for (std::uint8_t interlace : {0, 1}) {
        for (bool trns : {false, true}) {
          if (trns && (color_type == 4 || color_type == 6)) continue;
          for (const auto& [w, h] : {std::pair{1u, 1u}, std::pair{13u, 5u}, std::pair{37u, 9u}}) {
            Parts parts;
            parts.width = w, parts.height = h, parts.bit_depth = depth, parts.color_type = color_type;
            parts.interlace = interlace;
            if (color_type == 3) parts.before_idat.push_back({"PLTE", palette});
            if (trns) {
              parts.before_idat.push_back({"tRNS", color_type == 3   ? Bytes{77}
                                                   : color_type == 0 ? Bytes{0, 40}
                                                                     : Bytes{0, 40, 0, 40, 0, 40}});
            }
            out.push_back(
                {"type " + std::to_string(color_type) + " depth " + std::to_string(depth) +
                     (interlace ? " interlaced" : "") + (trns ? " tRNS" : "") + " " + std::to_string(w) +
                     "x" + std::to_string(h),
                 assemble(parts, image_stream(parts, seed++, 6, Z_DEFAULT_STRATEGY, every_filter))});
          }
        }
      }
    }
  }

  // The plain layouts under every compressor setting, filter pattern and IDAT split, with and without pHYs
  // and with the ancillary chunks that send a file to libspng.
  for (std::uint8_t color_type : {0, 2, 4, 6}) {
    for (const auto& [level, strategy] :
         {std::pair{0, Z_DEFAULT_STRATEGY}, std::pair{1, Z_DEFAULT_STRATEGY}, std::pair{9, Z_FILTERED},
          std::pair{6, Z_RLE}, std::pair{6, Z_FIXED}, std::pair{6, Z_HUFFMAN_ONLY}, std::pair{-1, 0},
          std::pair{-12, 0}}) {
      for (std::size_t piece : {std::size_t{0}, std::size_t{1}, std::size_t{7}}) {
        Parts parts;
        parts.width = 21 + color_type, parts.height = 11, parts.color_type = color_type,
        parts.idat_piece = piece;
        if (piece == 7) parts.before_idat.push_back({"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}});
        for (const auto& filter :
             {std::function<std::uint8_t(std::uint32_t)>(every_filter),
              std::function<std::uint8_t(std::uint32_t)>([](std::uint32_t y) { return y % 5; })}) {
          out.push_back({"plain type " + std::to_string(color_type) + " level " + std::to_string(level) +
                             " strategy " + std::to_string(strategy) + " pieces of " + std::to_string(piece),
                         assemble(parts, image_stream(parts, seed++, level, strategy, filter))});
        }
      }
    }
  }
  for (const char* chunk : {"tEXt", "gAMA", "sRGB", "bKGD"}) {
    Parts parts;
    parts.before_idat.push_back({chunk, chunk == std::string("sRGB")   ? Bytes{0}
                                        : chunk == std::string("gAMA") ? Bytes{0, 0, 0xB1, 0x8F}
                                        : chunk == std::string("bKGD") ? Bytes{0, 1, 0, 2, 0, 3}
                                                                       : Bytes{'k', 0, 'v'}});
    out.push_back({std::string("a ") + chunk + " chunk",
                   assemble(parts, image_stream(parts, seed++, 6, 0, every_filter))});
  }
  {
    Parts parts;
    parts.after_idat.push_back({"tEXt", {'k', 0, 'v'}});
    out.push_back({"a text chunk after the image data",
                   assemble(parts, image_stream(parts, seed++, 6, 0, every_filter))});
  }

  // Our own encoder's files, at every setting and in every layout.
  for (ColorType color : {ColorType::grey8, ColorType::grey_alpha8, ColorType::rgb8, ColorType::rgba8,
                          ColorType::grey16, ColorType::grey_alpha16, ColorType::rgb16, ColorType::rgba16}) {
    DecodedImage image = make_decoded_image(29, 17, color);
    for (std::size_t i = 0; i < image.samples8.size(); ++i)
      image.samples8[i] = static_cast<std::uint8_t>(i * 37 / 5);
    for (std::size_t i = 0; i < image.samples16.size(); ++i)
      image.samples16[i] = static_cast<std::uint16_t>(i * 7919);
    for (auto compression : {image_encode::PngCompression::standard, image_encode::PngCompression::fast,
                             image_encode::PngCompression::fastest}) {
      out.push_back({"our encoder", *image_encode::encode_png(image, compression)});
    }
  }

  // The fuzz target's corpus and the hostile headers.
  if (const char* source = std::getenv("VELLOQUIN_SOURCE_DIR")) {
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(source) / "fuzz/corpus/image_decode")) {
      if (entry.path().extension() == ".png")
        out.push_back({entry.path().filename().string(), test_images::read_bytes(entry.path())});
    }
  }
  out.push_back({"header only", test_images::png_header_only(4, 3)});
  out.push_back({"16-bit header only", test_images::png_header_only(10'000, 10'000, 6, 16)});
  out.push_back({"empty", {}});

  // Every cut of a few plain files, and damaged bytes with and without their CRC mended, so that the damage
  // reaches the inflater, the checksum and the filters.
  std::vector<Fixture> damaged;
  for (std::uint8_t color_type : {2, 6}) {
    Parts parts;
    parts.width = 19, parts.height = 6, parts.color_type = color_type;
    const Bytes stream = image_stream(parts, seed++, 6, Z_DEFAULT_STRATEGY, every_filter);
    const Bytes file = assemble(parts, stream);
    for (std::size_t cut = 0; cut < file.size(); ++cut) {
      damaged.push_back({"cut at " + std::to_string(cut),
                         Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(cut))});
    }
    std::mt19937 random(color_type);
    for (std::size_t at = 0; at < stream.size(); ++at) {
      for (int k = 0; k < 3; ++k) {
        Bytes broken = stream;
        broken[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
        damaged.push_back(
            {"stream byte " + std::to_string(at) + " damaged, CRC mended", assemble(parts, broken)});
      }
      Bytes unmended = file;
      unmended[8 + 25 + 8 + at] ^= 0x10;
      damaged.push_back({"stream byte " + std::to_string(at) + " damaged", unmended});
    }
  }
  out.insert(out.end(), damaged.begin(), damaged.end());
  return out;
}

TEST(PngDecodePaths, ThePlainPathAnswersAsLibspngForEveryFixture) {
  Tally tally;
  for (const Fixture& f : fixtures()) expect_same_answer(f, tally);
  RecordProperty("plain", tally.plain);
  RecordProperty("general", tally.general);
  RecordProperty("refused", tally.refused);
  // Both sides of the comparison are reached, and many of the damaged files are refused.
  EXPECT_GE(tally.plain, 150);
  EXPECT_GE(tally.general, 100);
  EXPECT_GE(tally.refused, 300);
}

TEST(PngDecodePaths, AFileWhoseBytesWereReadAlreadyAnswersAsLibspng) {
  for (const Fixture& f : fixtures()) expect_same_answer_from_file(f);
}

}  // namespace
}  // namespace velloquin::image_decode
