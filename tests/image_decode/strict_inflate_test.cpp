#include "image_decode/strict_inflate.hpp"

#include <optional>
#include <random>
#include <string>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include "support/deflate_streams.hpp"

namespace velloquin::image_decode {
namespace {

using deflate_streams::BitWriter;
using deflate_streams::Bytes;
using deflate_streams::canonical;
using deflate_streams::dynamic_block;
using deflate_streams::fixed_literal;
using deflate_streams::zlib_deflate;
using deflate_streams::zlib_inflate;

std::optional<Bytes> ours(const Bytes& stream, std::size_t size) {
  Bytes out(size);
  if (!inflate_exactly(stream, out)) return std::nullopt;
  return out;
}

// A dynamic block like dynamic_block's that is not the last one.
Bytes dynamic_block_not_last(const std::vector<unsigned>& litlen, const std::vector<unsigned>& dist,
                             const std::vector<std::pair<unsigned, unsigned>>& body) {
  BitWriter w;
  deflate_streams::dynamic_header(w, false, litlen, dist);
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
    Bytes block = dynamic_block_not_last(lengths, dist, body);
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

// The edges of the input, the output, the window and the tables, each stream made to be taken or refused
// by zlib as its case says, and answered here as zlib answers it.
TEST(StrictInflate, EdgesOfInputOutputWindowAndTablesAnswerAsZlibDoes) {
  struct Case {
    std::string name;
    Bytes stream;
    std::size_t size;
    bool taken;
  };
  std::vector<Case> cases;
  auto fixed_start = [] {
    BitWriter w;
    w.put(1, 1);
    w.put(1, 2);
    return w;
  };
  cases.push_back({"no stream at all", {}, 0, false});
  cases.push_back({"an empty stored block into no output", {0x01, 0x00, 0x00, 0xFF, 0xFF}, 0, true});
  cases.push_back({"an empty stored block cut short", {0x01, 0x00, 0x00, 0xFF}, 0, false});
  {
    BitWriter w;
    w.put(0, 3);
    w.align();
    w.put(0xFFFF0000u, 32);
    w.put(1, 1), w.put(1, 2), fixed_literal(w, 'a'), fixed_literal(w, 256);
    cases.push_back({"an empty stored block, then a fixed one", w.bytes, 1, true});
  }
  for (const auto& [name, distance_code, taken] :
       {std::tuple{"a match from as far back as was written", 1u, true},
        std::tuple{"a match from a byte further back", 2u, false}}) {
    BitWriter w = fixed_start();
    fixed_literal(w, 'a'), fixed_literal(w, 'b'), fixed_literal(w, 257), w.code(distance_code, 5);
    fixed_literal(w, 256);
    cases.push_back({name, w.bytes, 5, taken});
  }
  for (const auto& [name, runs, taken] : {std::tuple{"a match from the whole window back", 127, true},
                                          std::tuple{"the same a byte short of the window", 126, false}}) {
    // 'x', a zero and runs of 258 zeros, then 115 bytes from 32768 back.
    BitWriter w = fixed_start();
    fixed_literal(w, 'x'), fixed_literal(w, 0);
    for (int i = 0; i < runs; ++i) fixed_literal(w, 285), w.code(0, 5);
    if (!taken) fixed_literal(w, 284), w.put(30, 5), w.code(0, 5);  // 257 more: 32767 written
    fixed_literal(w, 280), w.put(0, 4), w.code(29, 5), w.put(8191, 13);
    fixed_literal(w, 256);
    cases.push_back({name, w.bytes, 2 + 258 * 127 + 115, taken});
  }
  {
    // Lengths sent with repeat codes, one of which runs from the last length code into the distances:
    // 'a' of 1 bit, end and length 3 of 2 bits; distances 1 and 2 of 2 bits and 3 of 1 bit.
    BitWriter w;
    w.put(1, 1), w.put(2, 2), w.put(258 - 257, 5), w.put(3 - 1, 5), w.put(18 - 4, 4);
    static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    std::vector<unsigned> pre(19, 0);
    pre[1] = 2, pre[2] = 2, pre[16] = 2, pre[17] = 3, pre[18] = 3;
    for (unsigned i = 0; i < 18; ++i) w.put(pre[kOrder[i]], 3);
    const auto code = canonical(pre);
    auto send = [&](unsigned symbol) { w.code(code[symbol], pre[symbol]); };
    send(18), w.put(97 - 11, 7);                                // 0 to 96
    send(1);                                                    // 'a'
    send(18), w.put(138 - 11, 7), send(18), w.put(20 - 11, 7);  // 98 to 255
    send(2), send(16), w.put(0, 2);                             // 256, then 257 to 259
    send(1);                                                    // 260: distance code 2
    const std::pair<unsigned, unsigned> a{0, 1}, end{2, 2}, length3{3, 2}, distance1{2, 2};
    for (auto [c, l] : {a, length3, distance1, end}) w.code(c, l);
    cases.push_back({"code lengths repeated across into the distances", w.bytes, 4, true});
  }
  {
    // Complete codes of 1 to 15 bits: literals 'a' to 'n' of 1 to 14 bits, end and length 3 of 15; the
    // distances 1 and 2 of 15 bits and 3 to 16 of 14 to 1. Both lookups go through their sub-tables.
    std::vector<unsigned> litlen(258, 0), dist(16, 0);
    for (unsigned i = 0; i < 14; ++i) litlen['a' + i] = i + 1, dist[2 + i] = 14 - i;
    litlen[256] = litlen[257] = dist[0] = dist[1] = 15;
    const auto lit = canonical(litlen), distance = canonical(dist);
    std::vector<std::pair<unsigned, unsigned>> body;
    for (unsigned i = 0; i < 14; ++i) body.emplace_back(lit['a' + i], i + 1);
    body.emplace_back(lit[257], 15);
    body.emplace_back(distance[0], 15);
    body.emplace_back(lit[256], 15);
    cases.push_back({"codes of up to 15 bits", dynamic_block(litlen, dist, body), 17, true});
  }
  {
    // Eight literals, then 10 bytes from 8 back (length code 264, distance code 5 and its extra bit): the
    // wide copy writes past the match, so it must stay inside the output whatever room is left after it.
    auto eight_then_match = [&](unsigned literals_after) {
      BitWriter w = fixed_start();
      for (unsigned i = 0; i < 8; ++i) fixed_literal(w, 'a' + i);
      fixed_literal(w, 264), w.code(5, 5), w.put(1, 1);
      for (unsigned i = 0; i < literals_after; ++i) fixed_literal(w, 'z');
      fixed_literal(w, 256);
      return w.bytes;
    };
    cases.push_back({"a match that ends the output", eight_then_match(0), 18, true});
    cases.push_back({"a match one byte past the output", eight_then_match(0), 17, false});
    cases.push_back({"a literal one byte past the output", eight_then_match(1), 18, false});
    cases.push_back({"a match with 7 bytes after it", eight_then_match(7), 25, true});
    cases.push_back({"a match with 8 bytes after it", eight_then_match(8), 26, true});
  }
  {
    Bytes longest{0x01, 0xFF, 0xFF, 0x00, 0x00};
    for (unsigned i = 0; i < 0xFFFF; ++i) longest.push_back(static_cast<std::uint8_t>(i * 7));
    cases.push_back({"a stored block of 65535 bytes", longest, 0xFFFF, true});
    longest[4] = 0x01;
    cases.push_back({"the same with a complement one off", longest, 0xFFFF, false});
    cases.push_back(
        {"a stored block longer than the input", {0x01, 0x05, 0x00, 0xFA, 0xFF, 'a', 'b', 'c'}, 5, false});
    cases.push_back({"a stored block's length cut short", {0x01, 0x05, 0x00, 0xFA}, 0, false});
  }
  {
    // A fixed block that is not the last, then a stored one after padding bits that are all set.
    BitWriter w;
    w.put(0, 1), w.put(1, 2), fixed_literal(w, 'a'), fixed_literal(w, 256);
    cases.push_back({"no last block", w.bytes, 1, false});
    w.put(1, 1), w.put(0, 2);
    while (w.used % 8 != 0) w.put(1, 1);
    w.put(0xFFFE0001u, 32), w.put('b', 8);
    cases.push_back({"a stored block after set padding bits", w.bytes, 2, true});
    BitWriter last = fixed_start();
    fixed_literal(last, 'a'), fixed_literal(last, 256);
    while (last.used % 8 != 0) last.put(1, 1);
    cases.push_back({"set padding bits after the last block", last.bytes, 1, true});
    BitWriter empty = fixed_start();
    fixed_literal(empty, 256);
    cases.push_back({"an empty fixed block into no output", empty.bytes, 0, true});
  }
  {
    // Distance codes beside the one-code case zlib allows: complete, over-subscribed and incomplete;
    // and a length code of one symbol that is not of one bit.
    std::vector<unsigned> litlen(258, 0);
    litlen['a'] = 1, litlen[256] = 2, litlen[257] = 2;
    const auto lit = canonical(litlen);
    const std::pair<unsigned, unsigned> a{lit['a'], 1}, match{lit[257], 2}, end{lit[256], 2};
    cases.push_back(
        {"two distance codes of one bit", dynamic_block(litlen, {1, 1}, {a, match, {0, 1}, end}), 4, true});
    cases.push_back(
        {"an over-subscribed distance code", dynamic_block(litlen, {1, 1, 1}, {a, end}), 1, false});
    cases.push_back(
        {"an incomplete distance code of two codes", dynamic_block(litlen, {1, 2}, {a, end}), 1, false});
    std::vector<unsigned> only_end(257, 0);
    only_end[256] = 2;
    cases.push_back({"one length code of two bits", dynamic_block(only_end, {1}, {{0, 2}}), 0, false});
  }
  {
    // Precodes other than the sixteen 4-bit codes the other rows send their lengths with. The lengths
    // are 256 zeros and two ones (the end code and one distance code), with the precode's codes for 0 and
    // 1 given by `zero` and `one`.
    auto with_precode = [](const std::vector<unsigned>& precode, std::pair<unsigned, unsigned> zero,
                           std::pair<unsigned, unsigned> one) {
      static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                              11, 4,  12, 3, 13, 2, 14, 1, 15};
      BitWriter w;
      w.put(1, 1), w.put(2, 2), w.put(0, 5), w.put(0, 5), w.put(19 - 4, 4);
      for (unsigned sym : kOrder) w.put(precode[sym], 3);
      for (int i = 0; i < 256; ++i) w.code(zero.first, zero.second);
      w.code(one.first, one.second), w.code(one.first, one.second);
      w.put(0, 1);  // the end code
      return w.bytes;
    };
    std::vector<unsigned> two(19, 0);
    two[0] = two[1] = 1;
    cases.push_back({"a precode of two 1-bit codes", with_precode(two, {0, 1}, {1, 1}), 0, true});
    std::vector<unsigned> incomplete(19, 0);
    incomplete[0] = incomplete[1] = 2;
    cases.push_back(
        {"an incomplete precode of two codes", with_precode(incomplete, {0, 2}, {1, 2}), 0, false});
    std::vector<unsigned> over(19, 0);
    over[0] = over[1] = 1, over[2] = 2;
    cases.push_back({"an over-subscribed precode", with_precode(over, {0, 1}, {1, 1}), 0, false});
    cases.push_back(
        {"an empty precode", with_precode(std::vector<unsigned>(19, 0), {0, 1}, {1, 1}), 0, false});
  }
  for (const Case& c : cases) {
    const std::optional<Bytes> expected = zlib_inflate(c.stream, c.size);
    EXPECT_EQ(expected.has_value(), c.taken) << c.name;
    EXPECT_EQ(ours(c.stream, c.size), expected) << c.name;
  }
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
        const Bytes stream = deflate_streams::libdeflate_deflate(data, level);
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
    ASSERT_FALSE(stream.empty());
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
