#include "image_decode/strict_inflate.hpp"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace velloquin::image_decode {
namespace {

using Bytes = std::vector<std::uint8_t>;

// What zlib's raw inflate (a 32 KiB window) makes of `stream` when it must produce exactly `size` bytes and
// end with the stream: the bytes, or nothing.
std::optional<Bytes> zlib_inflate(const Bytes& stream, std::size_t size) {
  Bytes out(size + 1);
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const std::size_t produced = out.size() - z.avail_out;
  const bool whole = status == Z_STREAM_END && z.avail_in == 0 && produced == size;
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  out.resize(size);
  return out;
}

std::optional<Bytes> ours(const Bytes& stream, std::size_t size) {
  Bytes out(size);
  if (!inflate_exactly(stream, out)) return std::nullopt;
  return out;
}

// Deflate's bits, low first; Huffman codes go in from their first bit.
struct BitWriter {
  Bytes bytes;
  unsigned used = 0;
  void put(std::uint32_t value, unsigned n) {
    for (unsigned i = 0; i < n; ++i, ++used) {
      if (used % 8 == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((value >> i) & 1) << (used % 8));
    }
  }
  void code(std::uint32_t code, unsigned length) {
    for (unsigned i = length; i-- > 0;) put((code >> i) & 1, 1);
  }
};

void fixed_literal(BitWriter& w, unsigned symbol) {
  if (symbol < 144) return w.code(0x30 + symbol, 8);
  if (symbol < 256) return w.code(0x190 + symbol - 144, 9);
  if (symbol < 280) return w.code(symbol - 256, 7);
  w.code(0xC0 + symbol - 280, 8);
}

// The canonical codes of a set of lengths.
std::vector<unsigned> canonical(const std::vector<unsigned>& lengths) {
  unsigned counts[16] = {}, next[16] = {};
  for (unsigned l : lengths) counts[l] += l != 0;
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) next[bits] = code = (code + counts[bits - 1]) << 1;
  std::vector<unsigned> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// A final dynamic block whose code lengths are sent with a precode of sixteen 4-bit codes (one per length),
// followed by the raw bits of `body`. The header fields are taken as given, however wrong.
Bytes dynamic_block(const std::vector<unsigned>& litlen, const std::vector<unsigned>& dist,
                    const std::vector<std::pair<unsigned, unsigned>>& body, bool final = true) {
  BitWriter w;
  w.put(final ? 1 : 0, 1);
  w.put(2, 2);
  w.put(static_cast<std::uint32_t>(litlen.size() - 257), 5);
  w.put(static_cast<std::uint32_t>(dist.size() - 1), 5);
  w.put(19 - 4, 4);
  static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned sym : kOrder) w.put(sym < 16 ? 4 : 0, 3);
  for (unsigned l : litlen) w.code(l, 4);
  for (unsigned l : dist) w.code(l, 4);
  for (auto [code, length] : body) w.code(code, length);
  return w.bytes;
}

// How many bits dynamic_block writes for these lengths and body.
std::size_t dynamic_bits(const std::vector<unsigned>& litlen, const std::vector<unsigned>& dist,
                         const std::vector<std::pair<unsigned, unsigned>>& body) {
  std::size_t bits = 3 + 5 + 5 + 4 + 19 * 3 + 4 * (litlen.size() + dist.size());
  for (const auto& [code, length] : body) bits += length;
  return bits;
}

// A final stored block of `n` bytes after what `w` holds, from the next byte on.
void stored_after(BitWriter& w, unsigned n) {
  w.put(1, 1);
  w.put(0, 2);
  w.used = static_cast<unsigned>(w.bytes.size() * 8);
  w.bytes.insert(w.bytes.end(), {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8),
                                 static_cast<std::uint8_t>(~n), static_cast<std::uint8_t>(~n >> 8)});
  for (unsigned i = 0; i < n; ++i) w.bytes.push_back(static_cast<std::uint8_t>('0' + i % 10));
}

// Streams that the more lenient inflaters (libdeflate's among them) take and zlib refuses, and their
// neighbours that both take: the answer must be zlib's.
TEST(StrictInflate, RefusesWhatZlibRefusesWhereOtherInflatersAreLenient) {
  struct Case {
    std::string name;
    Bytes stream;
    std::size_t size;
  };
  std::vector<Case> cases;
  auto fixed = [](std::initializer_list<unsigned> literals, std::optional<unsigned> distance_code) {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    for (unsigned s : literals) fixed_literal(w, s);
    if (distance_code) w.code(*distance_code, 5);
    fixed_literal(w, 256);
    return w.bytes;
  };
  cases.push_back({"fixed length code 286", fixed({'a', 286}, 0), 1 + 258});
  cases.push_back({"fixed length code 287", fixed({'a', 287}, 0), 1 + 258});
  cases.push_back({"fixed distance code 30", fixed({'a', 257}, 30), 4});
  cases.push_back({"fixed distance code 31", fixed({'a', 257}, 31), 4});
  cases.push_back({"fixed, a sound match", fixed({'a', 257}, 0), 4});
  // The same deep inside a block, with input and output left around them: the inflater's fast way meets them.
  // More output left than the longest match needs, and more input than a refill loads.
  constexpr unsigned kLead = 400, kTail = 300;
  auto fixed_deep = [](std::initializer_list<unsigned> literals, std::optional<unsigned> distance_code) {
    BitWriter w;
    w.put(0, 1);
    w.put(1, 2);
    for (unsigned i = 0; i < kLead; ++i) fixed_literal(w, 'a');
    for (unsigned s : literals) fixed_literal(w, s);
    if (distance_code) w.code(*distance_code, 5);
    fixed_literal(w, 256);
    stored_after(w, kTail);
    return w.bytes;
  };
  cases.push_back({"deep: fixed length code 286", fixed_deep({'a', 286}, 0), kLead + 1 + 258 + kTail});
  cases.push_back({"deep: fixed distance code 30", fixed_deep({'a', 257}, 30), kLead + 4 + kTail});
  cases.push_back({"deep: fixed distance code 31", fixed_deep({'a', 257}, 31), kLead + 4 + kTail});
  cases.push_back({"deep: fixed, a sound match", fixed_deep({'a', 257}, 0), kLead + 4 + kTail});
  cases.push_back({"deep: fixed, a match from before the output", fixed_deep({257}, 29), kLead + 3 + kTail});

  // Literal 'a' (code 0), length 3 (257, code 3 of 2 bits), end (256, code 2 of 2 bits).
  std::vector<unsigned> litlen(258, 0);
  litlen['a'] = 1, litlen[256] = 2, litlen[257] = 2;
  const auto lit = canonical(litlen);
  auto with = [](std::vector<unsigned> lengths, std::size_t size,
                 std::initializer_list<std::pair<unsigned, unsigned>> extra) {
    lengths.resize(size, 0);
    for (auto [s, l] : extra) lengths[s] = l;
    return lengths;
  };
  const std::pair<unsigned, unsigned> a{lit['a'], 1}, match{lit[257], 2}, end{lit[256], 2};
  cases.push_back(
      {"287 length codes declared", dynamic_block(with(litlen, 287, {{286, 0}}), {1}, {a, end}), 1});
  cases.push_back({"288 length codes declared", dynamic_block(with(litlen, 288, {}), {1}, {a, end}), 1});
  cases.push_back(
      {"31 distance codes declared", dynamic_block(litlen, with({1}, 31, {{30, 1}}), {a, end}), 1});
  cases.push_back({"32 distance codes declared", dynamic_block(litlen, with({1}, 32, {}), {a, end}), 1});
  cases.push_back(
      {"30 distance codes, none too many", dynamic_block(litlen, with({1}, 30, {{29, 1}}), {a, end}), 1});
  cases.push_back({"a distance from an empty code", dynamic_block(litlen, {0}, {a, match, {0, 1}, end}), 4});
  cases.push_back({"an empty distance code unused", dynamic_block(litlen, {0}, {a, end}), 1});
  cases.push_back({"one distance code, its own bit", dynamic_block(litlen, {1}, {a, match, {0, 1}, end}), 4});
  cases.push_back(
      {"one distance code, the other bit", dynamic_block(litlen, {1}, {a, match, {1, 1}, end}), 4});
  auto deep = [&](const std::vector<unsigned>& lengths, const std::vector<unsigned>& dist,
                  std::vector<std::pair<unsigned, unsigned>> body) {
    body.insert(body.begin(), kLead, a);
    Bytes block = dynamic_block(lengths, dist, body, false);
    BitWriter w{block, static_cast<unsigned>(block.size() * 8)};
    // The block's last bits are where dynamic_block left them: go on from there.
    w.used = static_cast<unsigned>(dynamic_bits(lengths, dist, body));
    stored_after(w, kTail);
    return w.bytes;
  };
  cases.push_back(
      {"deep: a distance from an empty code", deep(litlen, {0}, {a, match, {0, 1}, end}), kLead + 4 + kTail});
  cases.push_back({"deep: one distance code, its own bit", deep(litlen, {1}, {a, match, {0, 1}, end}),
                   kLead + 4 + kTail});
  cases.push_back({"deep: one distance code, the other bit", deep(litlen, {1}, {a, match, {1, 1}, end}),
                   kLead + 4 + kTail});
  std::vector<unsigned> only_end(257, 0);
  only_end[256] = 1;
  cases.push_back({"one length code, its own bit", dynamic_block(only_end, {0}, {{0, 1}}), 0});
  cases.push_back({"one length code, the other bit", dynamic_block(only_end, {0}, {{1, 1}}), 0});
  cases.push_back({"an incomplete length code",
                   dynamic_block(with(litlen, 258, {{256, 3}}), {1}, {a, {lit[256] << 1, 3}}), 1});
  cases.push_back(
      {"an over-subscribed length code", dynamic_block(with(litlen, 258, {{'b', 1}}), {1}, {a, end}), 1});
  cases.push_back(
      {"no end-of-block code", dynamic_block(with(litlen, 258, {{256, 0}, {'b', 2}}), {1}, {a}), 1});
  {
    // A precode of one symbol (0, one bit): an incomplete precode.
    BitWriter w;
    w.put(1, 1), w.put(2, 2), w.put(0, 5), w.put(0, 5), w.put(0, 4);
    w.put(0, 3), w.put(0, 3), w.put(0, 3), w.put(1, 3);
    for (int i = 0; i < 258; ++i) w.put(0, 1);
    cases.push_back({"a one-symbol precode", w.bytes, 0});
  }
  {
    // Repeat code 16 before any length; and a repeat past the last length.
    BitWriter w;
    w.put(1, 1), w.put(2, 2), w.put(0, 5), w.put(0, 5), w.put(19 - 4, 4);
    static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // A complete precode: 0 to 12 and the three repeat codes, each of 4 bits.
    for (unsigned sym : kOrder) w.put(sym < 13 || sym == 16 || sym == 17 || sym == 18 ? 4 : 0, 3);
    const std::vector<unsigned> pre_lengths = [&] {
      std::vector<unsigned> l(19, 0);
      for (unsigned s = 0; s < 19; ++s) l[s] = s < 13 || s >= 16 ? 4 : 0;
      return l;
    }();
    const auto pre = canonical(pre_lengths);
    BitWriter first = w;
    first.code(pre[16], 4), first.put(0, 2);
    cases.push_back({"a repeat before any length", first.bytes, 0});
    BitWriter past = w;
    for (int i = 0; i < 250; ++i) past.code(pre[0], 4);
    past.code(pre[18], 4), past.put(0, 7);  // 11 zeros from 250: past 258
    cases.push_back({"a repeat past the last length", past.bytes, 0});
  }
  {
    // Stored blocks: sound, with a wrong complement, and block type 3.
    Bytes stored{0x01, 0x03, 0x00, 0xFC, 0xFF, 'a', 'b', 'c'};
    cases.push_back({"a stored block", stored, 3});
    Bytes wrong = stored;
    wrong[3] ^= 1;
    cases.push_back({"a stored block with a wrong complement", wrong, 3});
    cases.push_back({"block type 3", Bytes{0x07, 0x00}, 0});
    Bytes trailing = stored;
    trailing.push_back(0);
    cases.push_back({"a byte after the stream", trailing, 3});
    cases.push_back({"a stream that ends early", Bytes(stored.begin(), stored.end() - 1), 3});
    cases.push_back({"more output than wanted", stored, 2});
    cases.push_back({"less output than wanted", stored, 4});
  }
  {
    // A fixed block that ends in a byte of zeros: dropping that byte leaves zeros to be read in its place.
    const Bytes zeros = fixed({0}, std::nullopt);
    ASSERT_EQ(zeros.back(), 0);
    cases.push_back({"a fixed block ending in a zero byte", zeros, 1});
    cases.push_back({"the same without its last byte", Bytes(zeros.begin(), zeros.end() - 1), 1});
  }

  // The lenient inflater takes at least these, so the table does show where the rules differ.
  auto* lenient = libdeflate_alloc_decompressor();
  int differ = 0;
  for (const Case& c : cases) {
    const std::optional<Bytes> expected = zlib_inflate(c.stream, c.size);
    EXPECT_EQ(ours(c.stream, c.size), expected) << c.name;
    Bytes out(c.size);
    std::size_t in_used = 0;
    const bool taken = libdeflate_deflate_decompress_ex(lenient, c.stream.data(), c.stream.size(), out.data(),
                                                        c.size, &in_used, nullptr) == LIBDEFLATE_SUCCESS &&
                       in_used == c.stream.size();
    differ += taken != expected.has_value();
  }
  libdeflate_free_decompressor(lenient);
  EXPECT_GE(differ, 8);
}

Bytes sample_data(std::size_t n, unsigned kind) {
  std::mt19937 random(kind + 1);
  Bytes data(n);
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind % 4) {
      case 0:
        data[i] = static_cast<std::uint8_t>(random());
        break;  // noise
      case 1:
        data[i] = static_cast<std::uint8_t>(i % 7 < 4 ? 0 : i % 251);
        break;  // runs
      case 2:
        data[i] = static_cast<std::uint8_t>(i < n / 2 ? 0 : random() % 4);
        break;  // zeros, then a few values
      default:
        data[i] = static_cast<std::uint8_t>((i / 64) * 3 + (random() % 3));
        break;  // ramps
    }
  }
  return data;
}

Bytes zlib_deflate(const Bytes& data, int level, int strategy) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy), Z_OK);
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

// Everything zlib and libdeflate write inflates to the same bytes as zlib reads them.
TEST(StrictInflate, InflatesWhatTheCompressorsWrite) {
  for (unsigned kind = 0; kind < 4; ++kind) {
    for (std::size_t n : {std::size_t{0}, std::size_t{1}, std::size_t{300}, std::size_t{70'000}}) {
      const Bytes data = sample_data(n, kind);
      for (int level : {0, 1, 6, 9}) {
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED}) {
          const Bytes stream = zlib_deflate(data, level, strategy);
          EXPECT_EQ(ours(stream, n), data) << "zlib level " << level << " strategy " << strategy << ", " << n;
        }
      }
      for (int level : {1, 6, 12}) {
        auto* compressor = libdeflate_alloc_compressor(level);
        Bytes stream(libdeflate_deflate_compress_bound(compressor, n));
        stream.resize(libdeflate_deflate_compress(compressor, data.data(), n, stream.data(), stream.size()));
        libdeflate_free_compressor(compressor);
        EXPECT_EQ(ours(stream, n), data) << "libdeflate level " << level << ", " << n;
      }
    }
  }
}

// Every cut and every flipped bit of a few small streams: the answer is zlib's each time.
TEST(StrictInflate, EveryCutAndFlippedBitAnswersAsZlibDoes) {
  for (const auto& [kind, level, strategy] :
       {std::tuple{1u, 9, Z_DEFAULT_STRATEGY}, std::tuple{3u, 1, Z_FIXED},
        std::tuple{2u, 0, Z_DEFAULT_STRATEGY}, std::tuple{0u, 6, Z_HUFFMAN_ONLY}}) {
    const Bytes data = sample_data(200, kind);
    const Bytes stream = zlib_deflate(data, level, strategy);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes shorter(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(ours(shorter, data.size()), zlib_inflate(shorter, data.size())) << "cut at " << cut;
    }
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
      Bytes flipped = stream;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      ASSERT_EQ(ours(flipped, data.size()), zlib_inflate(flipped, data.size()))
          << "kind " << kind << " level " << level << ", bit " << bit;
    }
  }
}

// Repeats of every period up to 20 bytes, each as long as a match gets and around the sizes that the copies
// take at a time, then every cut and flipped bit of a stream long enough for the inflater's fast way to run
// over its faults: zlib's answer each time.
TEST(StrictInflate, ShortPeriodsAndFaultsDeepInAStreamAnswerAsZlibDoes) {
  std::mt19937 random(5);
  Bytes data;
  for (unsigned period = 1; period <= 20; ++period) {
    for (unsigned length : {3u, 7u, 15u, 16u, 17u, 33u, 258u, 300u}) {
      Bytes unit(period);
      for (std::uint8_t& b : unit) b = static_cast<std::uint8_t>(random());
      for (unsigned i = 0; i < period + length; ++i) data.push_back(unit[i % period]);
    }
  }
  for (int level : {1, 6, 9}) {
    EXPECT_EQ(ours(zlib_deflate(data, level, Z_DEFAULT_STRATEGY), data.size()), data)
        << "zlib level " << level;
  }
  auto* compressor = libdeflate_alloc_compressor(12);
  Bytes packed(libdeflate_deflate_compress_bound(compressor, data.size()));
  packed.resize(
      libdeflate_deflate_compress(compressor, data.data(), data.size(), packed.data(), packed.size()));
  libdeflate_free_compressor(compressor);
  EXPECT_EQ(ours(packed, data.size()), data);

  const Bytes piece(data.begin(), data.begin() + 1500);
  for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
    const Bytes stream = zlib_deflate(piece, 9, strategy);
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
      const Bytes shorter(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
      ASSERT_EQ(ours(shorter, piece.size()), zlib_inflate(shorter, piece.size())) << "cut at " << cut;
    }
    for (std::size_t bit = 0; bit < stream.size() * 8; ++bit) {
      Bytes flipped = stream;
      flipped[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
      ASSERT_EQ(ours(flipped, piece.size()), zlib_inflate(flipped, piece.size()))
          << "strategy " << strategy << ", bit " << bit;
    }
  }
}

}  // namespace
}  // namespace velloquin::image_decode
