/*
 * Compares the plain PNG decoder with libspng, which handles the files the plain one declines.
 * PngParts describes a file, and build turns it into bytes by filtering the rows, deflating them
 * and wrapping the stream in chunks, with hooks to damage it on the way. One test checks that
 * supported files give back their original samples. Another checks that unusual or broken files
 * are declined and that the guarded decoder then answers as libspng does. The last compares
 * reading from disk with reading from memory.
 */
#include "image_decode/plain_png.hpp"

#include <functional>
#include <random>

#include <spng.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "image_decode/validated_image.hpp"
#include "support/scratch_env.hpp"
#include "support/test_images.hpp"

namespace velloquin::image_decode {
namespace {

using test_images::Bytes;

constexpr ErrorCode kDecodeCode = ErrorCode::export_failed;
// An error from the guarded decoder must carry exactly this message; libspng's own text is looked
// for in the detail instead.
constexpr std::string_view kDecodeMessage = "Could not decode frame 1.";

// PNG's filters in the encoding direction, `bpp` bytes a pixel; `prior` is null for the first row.
Bytes filter_row(std::uint8_t type, const std::uint8_t* row, const std::uint8_t* prior, std::size_t n, unsigned bpp) {
  // The type byte is written as given. A type above 4 matches no branch below, so its samples go
  // out unpredicted, which the unknown-filter case relies on.
  Bytes out{type};
  for (std::size_t i = 0; i < n; ++i) {
    // The neighbours are the bytes one pixel to the left, above, and above-left; one outside the
    // image counts as 0.
    const int a = i >= bpp ? row[i - bpp] : 0;
    const int b = prior != nullptr ? prior[i] : 0;
    const int c = i >= bpp && prior != nullptr ? prior[i - bpp] : 0;
    int predicted = 0;
    if (type == 1) predicted = a;
    if (type == 2) predicted = b;
    // The sum is taken in int, so it does not wrap at 8 bits: 200 and 100 average to 150.
    if (type == 3) predicted = (a + b) / 2;
    if (type == 4) {
      // Paeth picks the neighbour closest to a + b - c, with ties going to a, then b. For a = 40,
      // b = 60, c = 50 the estimate is 50 and the distances are 10, 10 and 0, so c is used.
      const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
    }
    // The difference is kept modulo 256: 10 less a prediction of 40 is stored as 226, and adding
    // 40 back gives 266, which is 10 again.
    out.push_back(static_cast<std::uint8_t>(row[i] - predicted));
  }
  return out;
}

// A file written chunk by chunk, so that every part of it can be chosen or broken.
struct PngParts {
  std::uint32_t width = 7;
  std::uint32_t height = 6;
  std::uint8_t color_type = 6;
  // Goes into the header alone; build counts one byte a sample, so a value other than 8 would not
  // match the rows.
  std::uint8_t bit_depth = 8;
  // Sets the header flag without rearranging the rows into passes.
  std::uint8_t interlace = 0;
  // Must hold width * height * channels bytes, since build reads that many without checking.
  Bytes samples;                        // raw rows
  std::function<std::uint8_t(std::uint32_t)> filter = [](std::uint32_t y) { return static_cast<std::uint8_t>(y % 5); };
  std::vector<std::pair<std::string, Bytes>> before_idat;  // extra chunks after IHDR
  // Offsets must not decrease or pass the end of the stream. A cut at 0 produces an empty first
  // chunk.
  std::vector<std::size_t> idat_cuts;   // IDAT chunk boundaries within the zlib stream
  // Runs before the stream is split into chunks, so the chunks are made from the changed bytes.
  std::function<void(Bytes&)> edit_stream;    // changes the zlib stream
  // Runs last, so the chunk checksums are not brought up to date with the change.
  std::function<void(Bytes&)> edit_file;      // changes the finished file
};

unsigned channels(std::uint8_t color_type) {
  return color_type == 0 || color_type == 3 ? 1 : color_type == 2 ? 3 : color_type == 4 ? 2 : 4;
}

// Six bytes of 40 alternate with five random ones. A period of 11 does not line up with pixels of
// 2, 3 or 4 bytes, so the runs shift between channels. The same seed gives the same samples in
// each run.
Bytes random_samples(std::uint32_t width, std::uint32_t height, std::uint8_t color_type, unsigned seed) {
  std::mt19937 random(seed);
  Bytes samples(std::size_t{width} * height * channels(color_type));
  // Runs and noise, so that every filter meets both.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<std::uint8_t>(i % 11 < 6 ? 40 : random());
  return samples;
}

Bytes build(const PngParts& parts) {
  const std::size_t stride = std::size_t{parts.width} * channels(parts.color_type);
  Bytes filtered;
  for (std::uint32_t y = 0; y < parts.height; ++y) {
    const std::uint8_t* row = parts.samples.data() + y * stride;
    // Prediction uses the raw row above, not its filtered form, because a decoder has already
    // restored that row when it needs it.
    const Bytes line = filter_row(parts.filter(y), row, y == 0 ? nullptr : row - stride, stride, channels(parts.color_type));
    filtered.insert(filtered.end(), line.begin(), line.end());
  }
  // length goes in as the buffer's capacity and comes back as the bytes written, so the vector is
  // trimmed afterwards.
  uLongf length = compressBound(static_cast<uLong>(filtered.size()));
  Bytes stream(length);
  EXPECT_EQ(compress2(stream.data(), &length, filtered.data(), static_cast<uLong>(filtered.size()), 6), Z_OK);
  stream.resize(length);
  if (parts.edit_stream) parts.edit_stream(stream);

  Bytes file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes ihdr;
  test_images::put_be32(ihdr, parts.width);
  test_images::put_be32(ihdr, parts.height);
  // The two zeros are the compression and filter methods, the one value PNG defines for each.
  ihdr.insert(ihdr.end(), {parts.bit_depth, parts.color_type, 0, 0, parts.interlace});
  test_images::put_chunk(file, "IHDR", ihdr);
  for (const auto& [type, data] : parts.before_idat) test_images::put_chunk(file, type.c_str(), data);
  std::size_t from = 0;
  for (std::size_t cut : parts.idat_cuts) {
    test_images::put_chunk(file, "IDAT", Bytes(stream.begin() + from, stream.begin() + cut));
    from = cut;
  }
  // The last chunk takes what follows the final cut; without cuts it holds the whole stream.
  test_images::put_chunk(file, "IDAT", Bytes(stream.begin() + from, stream.end()));
  test_images::put_chunk(file, "IEND", {});
  if (parts.edit_file) parts.edit_file(file);
  return file;
}

// The same zlib stream holding its data twice over.
void doubled_stream(Bytes& stream) {
  // The inflated rows must fit in 64 KiB. The default 7 x 6 RGBA image needs 6 * (1 + 28) = 174
  // bytes.
  Bytes data(1 << 16);
  uLongf length = static_cast<uLongf>(data.size());
  ASSERT_EQ(uncompress(data.data(), &length, stream.data(), static_cast<uLong>(stream.size())), Z_OK);
  data.resize(length);
  data.insert(data.end(), data.begin(), data.end());
  length = compressBound(static_cast<uLong>(data.size()));
  stream.assign(length, 0);
  // Compressing afresh gives the longer data a valid Adler-32, so the surplus rows are what is
  // wrong with the stream.
  ASSERT_EQ(compress2(stream.data(), &length, data.data(), static_cast<uLong>(data.size()), 6), Z_OK);
  stream.resize(length);
}

// What libspng itself makes of a file: its samples in the file's own 8-bit layout, or its error text.
struct SpngOutcome {
  Bytes samples;
  std::string error;
};

SpngOutcome spng_outcome(const Bytes& file, int format) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, file.data(), file.size());
  SpngOutcome outcome;
  std::size_t size = 0;
  int err = spng_decoded_image_size(ctx, format, &size);
  if (err == 0) {
    outcome.samples.resize(size);
    err = spng_decode_image(ctx, outcome.samples.data(), size, format, SPNG_DECODE_TRNS);
  }
  // As the general decoder reads on after the last row, for the checksums of the chunks still ahead.
  if (err == 0 && spng_decode_chunks(ctx) == SPNG_ECHUNK_CRC) err = SPNG_ECHUNK_CRC;
  // Drops partly decoded samples, so an empty error text means success; callers tell the two apart
  // by it.
  if (err != 0) outcome = SpngOutcome{{}, spng_strerror(err)};
  spng_ctx_free(ctx);
  return outcome;
}

TEST(PlainPng, EveryLayoutFilterAndChunkSplitDecodesAsLibspngDoes) {
  struct Case {
    const char* name;
    std::uint8_t color_type;
    std::uint32_t width, height;
    std::vector<std::size_t> cuts;
    bool phys;
  };
  // A cut at 1 splits the two-byte zlib header between chunks, and a cut at 0 makes an empty
  // chunk. The three wide cases have rows of 148, 63 and 34 bytes, none a multiple of 8.
  const std::vector<Case> cases = {
      {"RGBA, one IDAT", 6, 7, 6, {}, false},
      {"RGB with pHYs, IDAT cut inside the zlib header and trailer", 2, 9, 11, {1, 2, 20}, true},
      {"grey + alpha, an empty IDAT", 4, 5, 10, {0, 3}, false},
      {"grey, one pixel wide", 0, 1, 12, {}, true},
      {"RGB, one row", 2, 13, 1, {}, false},
      // Rows longer than the vector steps, ending part way into one.
      {"RGBA, 37 wide", 6, 37, 9, {}, false},
      {"RGB, 21 wide", 2, 21, 9, {5}, false},
      {"grey + alpha, 17 wide", 4, 17, 6, {}, false},
  };
  unsigned seed = 1;
  for (const Case& c : cases) {
    // The second pass uses filters 1, 4, 2, 0, 3 in turn, so the first row is filtered with no row
    // above it. The one-row case meets filter 0 and then filter 1.
    for (const bool mixed : {false, true}) {
      PngParts parts;
      parts.color_type = c.color_type, parts.width = c.width, parts.height = c.height;
      parts.samples = random_samples(c.width, c.height, c.color_type, seed++);
      parts.idat_cuts = c.cuts;
      // Every filter in turn, or one per row in a scrambled order.
      if (mixed) parts.filter = [](std::uint32_t y) { return static_cast<std::uint8_t>((y * 3 + 1) % 5); };
      // Nine bytes: 0x0B13 = 2835 pixels a unit on both axes, and unit 1, the metre.
      if (c.phys) parts.before_idat.push_back({"pHYs", {0, 0, 0x0B, 0x13, 0, 0, 0x0B, 0x13, 1}});
      const Bytes file = build(parts);
      const std::optional<DecodedImage> plain = decode_plain_png(file, {c.width, c.height}, DecodeLimits{});
      // Having a value shows that the plain path took the file itself; the guarded decode below
      // could succeed through libspng as well.
      ASSERT_TRUE(plain.has_value()) << c.name;
      EXPECT_EQ(plain->samples8, parts.samples) << c.name;
      EXPECT_EQ(plain->samples8, spng_outcome(file, SPNG_FMT_PNG).samples) << c.name;
      EXPECT_TRUE(plain->samples16.empty());
      auto through_guard = decode_encoded_image(file, ImageFormat::png, kDecodeCode, kDecodeMessage);
      ASSERT_TRUE(through_guard.has_value()) << c.name;
      EXPECT_EQ(through_guard->color, plain->color) << c.name;
      EXPECT_EQ(through_guard->samples8, parts.samples) << c.name;
    }
  }
  PngParts rgb;
  rgb.color_type = 2;
  rgb.samples = random_samples(7, 6, 2, 9);
  EXPECT_EQ(decode_plain_png(build(rgb), {7, 6}, DecodeLimits{})->color, ColorType::rgb8);
}

// Each of these is left to libspng, and the guard answers exactly what libspng answers: the same samples
// in the layout it decodes to, or an error whose detail carries libspng's own text.
TEST(PlainPng, LeavesEveryOtherFileToTheGeneralDecoderAndItsWords) {
  const Bytes rgba = random_samples(7, 6, 6, 42);
  // IEND takes 12 bytes, so 13 from the end is the last byte of the IDAT checksum and 1 is the
  // last byte of IEND's own. XOR with a nonzero value is sure to change the byte.
  auto corrupt_at = [](std::size_t from_end) {
    return [from_end](Bytes& file) { file[file.size() - from_end] ^= 0x5A; };
  };
  struct Case {
    const char* name;
    PngParts parts;
    ValidatedSize expected{7, 6};
    DecodeLimits limits{};
    // RGBA8 matches what to_rgba8 makes of the guarded result, whatever layout that result has.
    int spng_format = SPNG_FMT_RGBA8;
  };
  std::vector<Case> cases;
  auto base = [&] {
    PngParts parts;
    parts.samples = rgba;
    return parts;
  };
  auto add = [&](const char* name, auto&& change) {
    Case c{name, base()};
    change(c);
    cases.push_back(std::move(c));
  };
  add("a text chunk", [](Case& c) { c.parts.before_idat.push_back({"tEXt", {'k', 0, 'v'}}); });
  // The transparent colour is 40 in each channel, the run value of random_samples, so some pixels,
  // starting with the first, do match it.
  add("a transparency chunk on RGB", [](Case& c) {
    c.parts.color_type = 2;
    c.parts.samples = random_samples(7, 6, 2, 5);
    c.parts.before_idat.push_back({"tRNS", {0, 40, 0, 40, 0, 40}});
  });
  add("pHYs with an unknown unit", [](Case& c) { c.parts.before_idat.push_back({"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 2}}); });
  add("two pHYs", [](Case& c) {
    c.parts.before_idat.push_back({"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}});
    c.parts.before_idat.push_back({"pHYs", {0, 0, 0, 1, 0, 0, 0, 1, 0}});
  });
  add("interlaced", [](Case& c) { c.parts.interlace = 1; });
  // Row 3 alone carries type 5, one past the last filter PNG defines.
  add("an unknown row filter", [](Case& c) { c.parts.filter = [](std::uint32_t y) { return std::uint8_t(y == 3 ? 5 : 0); }; });
  add("a wrong Adler-32", [](Case& c) { c.parts.edit_stream = [](Bytes& s) { s.back() ^= 1; }; });
  // The Adler-32 is the stream's last four bytes, so the insertion lands just before it.
  add("a byte between the deflate data and the Adler-32",
      [](Case& c) { c.parts.edit_stream = [](Bytes& s) { s.insert(s.end() - 4, 0); }; });
  add("the Adler-32 a byte short", [](Case& c) { c.parts.edit_stream = [](Bytes& s) { s.pop_back(); }; });
  // 0x68 declares deflate with a window of 2^(6 + 8) = 16384 bytes. The second byte must make the
  // pair a multiple of 31: 26624 leaves 26, so it becomes 5, and 26629 = 31 * 859.
  add("a 16 KiB window declared", [](Case& c) {
    c.parts.edit_stream = [](Bytes& s) {
      s[0] = 0x68;
      s[1] = static_cast<std::uint8_t>(31 - (0x68 * 256) % 31);
    };
  });
  add("the stream cut short", [](Case& c) { c.parts.edit_stream = [](Bytes& s) { s.resize(s.size() / 2); }; });
  add("more rows in the stream than the image has", [](Case& c) { c.parts.edit_stream = doubled_stream; });
  add("a damaged IDAT CRC", [&](Case& c) { c.parts.edit_file = corrupt_at(13); });
  add("a damaged IEND CRC", [&](Case& c) { c.parts.edit_file = corrupt_at(1); });
  add("bytes after IEND", [](Case& c) { c.parts.edit_file = [](Bytes& f) { f.push_back(0); }; });
  add("another size than the header rules read", [](Case& c) { c.expected = {6, 6}; });
  add("an allocation limit the buffers would not fit well inside", [](Case& c) { c.limits.max_alloc_bytes = 4096; });
  add("palette", [](Case& c) {
    c.parts.color_type = 3;
    c.parts.samples = Bytes(7 * 6, 0);
    c.parts.before_idat.push_back({"PLTE", {1, 2, 3}});
  });

  for (const Case& c : cases) {
    const Bytes file = build(c.parts);
    EXPECT_FALSE(decode_plain_png(file, c.expected, c.limits).has_value()) << c.name;
    // The guard reads the size from the file itself.
    if (c.expected != ValidatedSize{7, 6}) continue;
    auto guarded = decode_encoded_image(file, ImageFormat::png, kDecodeCode, kDecodeMessage, c.limits);
    // spng_outcome sets no allocation limit, so it cannot serve as the reference here; the guard
    // just has to refuse.
    if (c.limits.max_alloc_bytes != DecodeLimits{}.max_alloc_bytes) {
      EXPECT_FALSE(guarded.has_value()) << c.name;
      continue;
    }
    const SpngOutcome spng = spng_outcome(file, c.spng_format);
    if (spng.error.empty()) {
      ASSERT_TRUE(guarded.has_value()) << c.name << ": " << *guarded.error().detail;
      EXPECT_EQ(to_rgba8(*guarded).pixels, spng.samples) << c.name;
    } else {
      ASSERT_FALSE(guarded.has_value()) << c.name;
      EXPECT_EQ(guarded.error().message, kDecodeMessage) << c.name;
      // A search rather than equality, since the detail may hold more than libspng's text.
      EXPECT_NE(guarded.error().detail->find(spng.error), std::string::npos)
          << c.name << ": " << *guarded.error().detail << " / " << spng.error;
    }
  }
}

// From a file the plain path reads the rest of the file at once; what it refuses must reach libspng from
// the position it had, so a refused file read from disk decodes as the same bytes do in memory.
TEST(PlainPng, FilesOnDiskDecodeAsTheirBytesDoOnEitherPath) {
  velloquin::testing::ScratchFolder scratch;
  PngParts plain;
  plain.samples = random_samples(7, 6, 6, 21);
  PngParts texted = plain;
  texted.before_idat.push_back({"tEXt", {'k', 0, 'v'}});
  PngParts damaged = plain;
  damaged.edit_file = [](Bytes& f) { f[f.size() - 13] ^= 0x5A; };
  // One file for the plain path, one that it leaves to libspng, and one with a broken IDAT
  // checksum.
  const std::pair<const char*, PngParts> cases[] = {{"plain", plain}, {"text chunk", texted}, {"damaged", damaged}};
  for (const auto& [name, parts] : cases) {
    const Bytes file = build(parts);
    const auto path = scratch.path() / (std::string(name) + ".png");
    test_images::write_bytes(path, file);
    auto from_disk = decode_validated_image(path, kDecodeCode, kDecodeMessage);
    auto from_memory = decode_encoded_image(file, ImageFormat::png, kDecodeCode, kDecodeMessage);
    ASSERT_EQ(from_disk.has_value(), from_memory.has_value()) << name;
    if (from_disk) {
      EXPECT_EQ(from_disk->samples8, parts.samples) << name;
      EXPECT_EQ(from_disk->color, from_memory->color) << name;
    } else {
      // Equal details show that the fallback met the same problem from disk as from memory; a
      // wrong file position would be likely to change the error.
      EXPECT_EQ(from_disk.error().detail, from_memory.error().detail) << name;
    }
  }
}

}  // namespace
}  // namespace velloquin::image_decode
