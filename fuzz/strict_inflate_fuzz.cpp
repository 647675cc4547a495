// Raw deflate streams through the strict inflater and through zlib's inflate, for expected sizes near
// what zlib makes of the stream and near what the strict inflater makes of it: both must take the stream
// or both refuse it, and when they take it they must agree on every byte. Input and output are
// allocations of their exact sizes, so that any read or write past either end is caught.
//
// Byte 0: bits 0 to 2 choose one expected size (what zlib inflates the stream to, or how far it got
// before it failed; that less or more one byte; less or more nine), bits 3 and 4 how the rest makes the
// stream:
//   0  the rest is the deflate data;
//   1  zlib compresses the rest (byte 1: level and strategy, bit 7 to expand it as runs first), and
//      bytes 2 and 3 say what to spoil: nothing, one bit, a cut, or a byte added at the end;
//   2  the same with libdeflate's compressor (byte 1: level);
//   3  a dynamic block from the bytes: its counts, every code length as a nibble (made into complete
//      codes on request), then its symbols (or raw bits), so that long codes, sub-tables and lengths
//      zlib refuses are met far more often than random bytes would meet them.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

#include "image_decode/strict_inflate.hpp"
#include "support/deflate_streams.hpp"

namespace {

using namespace velloquin::deflate_streams;

// Past this, a stream is taken as making too much to compare in a fuzzing run.
constexpr std::size_t kMaxOutput = std::size_t{1} << 18;

void check(bool condition) {
  if (!condition) std::abort();
}

// What zlib's raw inflate makes of `stream` into `room` bytes: how many bytes, and whether that is the
// whole stream, ending with the input.
struct Reach {
  std::size_t produced;
  bool whole;
};
Reach zlib_reach(std::span<const std::uint8_t> stream, std::uint8_t* out, std::size_t room) {
  z_stream z{};
  check(inflateInit2(&z, -15) == Z_OK);
  z.next_in = const_cast<Bytef*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out;
  z.avail_out = static_cast<uInt>(room);
  const int status = inflate(&z, Z_FINISH);
  const Reach reach{room - z.avail_out, status == Z_STREAM_END && z.avail_in == 0};
  inflateEnd(&z);
  return reach;
}

// How far the strict inflater writes into room for kMaxOutput bytes, under two fillings of that room: it
// writes from the start without a gap, so the first byte that neither run changed ends what it wrote.
// What it makes of the stream ends there or up to 7 bytes before, since a wide match copy writes a few
// bytes past the match. A stream it takes where zlib stops early is found only at that size, which
// zlib's reach says nothing about. Only what was written is filled again, so a short stream costs little.
std::size_t strict_reach(std::span<const std::uint8_t> in) {
  static Bytes zeros(kMaxOutput, 0), ones(kMaxOutput, 0xFF);
  velloquin::image_decode::inflate_exactly(in, zeros);
  velloquin::image_decode::inflate_exactly(in, ones);
  std::size_t end = 0;
  while (end < kMaxOutput && (zeros[end] != 0 || ones[end] != 0xFF)) ++end;
  std::memset(zeros.data(), 0, end);
  std::memset(ones.data(), 0xFF, end);
  return end;
}

// Pairs of (byte, count) as that byte count^2 / 8 + 1 times, up to 16 KiB: skewed counts that make
// codes of up to 15 bits.
Bytes expand_runs(std::span<const std::uint8_t> pairs) {
  constexpr std::size_t kMost = 16 << 10;
  Bytes out;
  for (std::size_t i = 0; i + 1 < pairs.size() && out.size() < kMost; i += 2) {
    out.insert(out.end(), std::min(std::size_t{pairs[i + 1]} * pairs[i + 1] / 8 + 1, kMost - out.size()),
               pairs[i]);
  }
  return out;
}

// Byte 2 and 3, high bits first: 0 leaves the stream, 1 flips a bit, 2 cuts it, 3 adds a byte.
void spoil(Bytes& stream, std::uint16_t how) {
  const unsigned what = how >> 14, where = how & 0x3FFF;
  if (what == 1 && !stream.empty())
    stream[where / 8 % stream.size()] ^= static_cast<std::uint8_t>(1u << (where % 8));
  if (what == 2 && !stream.empty()) stream.resize(where % stream.size());
  if (what == 3) stream.push_back(static_cast<std::uint8_t>(where));
}

Bytes compressed(std::span<const std::uint8_t> rest, bool by_zlib) {
  if (rest.size() < 3) return {};
  const std::uint8_t setting = rest[0];
  const std::uint16_t how = static_cast<std::uint16_t>(rest[1] << 8 | rest[2]);
  const std::span<const std::uint8_t> payload = rest.subspan(3);
  const Bytes data = (setting & 0x80) != 0 ? expand_runs(payload) : Bytes(payload.begin(), payload.end());
  Bytes stream = by_zlib ? zlib_deflate(data, setting % 10, (setting & 0x7F) / 10 % 5)
                         : libdeflate_deflate(data, 1 + setting % 12);
  spoil(stream, how);
  return stream;
}

// Lengths made into a complete code (in units of 2^-15 of the code space), the lengths given taken
// where they still fit, longer ones where they do not, then the room left filled.
void make_complete(std::vector<unsigned>& lengths, std::size_t first) {
  unsigned left = 1u << 15;
  auto fit = [&](std::size_t s) {
    unsigned l = lengths[s];
    if (l == 0) return;
    while (l <= 15 && (1u << (15 - l)) > left) ++l;
    lengths[s] = l <= 15 ? l : 0;
    if (l <= 15) left -= 1u << (15 - l);
  };
  fit(first);
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (s != first) fit(s);
  }
  if (left == 1u << 15) return;  // no code at all: an empty code stays empty
  while (left != 0) {
    const unsigned weight = left & (~left + 1);
    unsigned l = 15;
    while ((1u << (15 - l)) != weight) --l;
    bool placed = false;
    for (std::size_t s = 0; s < lengths.size() && !placed; ++s) {
      if (lengths[s] == l && l > 1) lengths[s] = l - 1, placed = true;
    }
    for (std::size_t s = 0; s < lengths.size() && !placed; ++s) {
      if (lengths[s] == 0) lengths[s] = l, placed = true;
    }
    if (!placed) return;
    left -= weight;
  }
}

constexpr unsigned kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr unsigned kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                       2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr unsigned kDistBase[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                    49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                    2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
constexpr unsigned kDistExtra[32] = {0, 0, 0, 0, 1, 1, 2,  2,  3,  3,  4,  4,  5,  5,  6,  6,
                                     7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// Byte 1: length codes - 257; byte 2: distance codes - 1; byte 3: bit 0 completes the codes, bit 1 sends
// symbols (else raw bits); then a nibble a code length; then the body.
Bytes dynamic_from(std::span<const std::uint8_t> rest) {
  if (rest.size() < 3) return {};
  const unsigned nlen = 257 + rest[0] % 32, ndist = 1 + rest[1] % 32;
  const bool complete = (rest[2] & 1) != 0, symbols = (rest[2] & 2) != 0;
  std::span<const std::uint8_t> bytes = rest.subspan(3);
  std::vector<unsigned> lengths(nlen + ndist);
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    const std::size_t at = i / 2;
    lengths[i] = at < bytes.size() ? (bytes[at] >> (i % 2 * 4)) & 15 : 0;
  }
  bytes = bytes.subspan(std::min(bytes.size(), (lengths.size() + 1) / 2));
  std::vector<unsigned> litlen(lengths.begin(), lengths.begin() + nlen);
  std::vector<unsigned> dist(lengths.begin() + nlen, lengths.end());
  if (complete) {
    if (litlen[256] == 0) litlen[256] = 9;
    make_complete(litlen, 256);
    make_complete(dist, 0);
  }
  BitWriter w;
  dynamic_header(w, true, litlen, dist);
  if (!symbols) {
    for (std::uint8_t b : bytes) w.put(b, 8);
    return w.bytes;
  }
  const std::vector<unsigned> lit_codes = canonical(litlen), dist_codes = canonical(dist);
  std::vector<unsigned> used_lit, used_dist;
  for (unsigned s = 0; s < nlen; ++s) {
    if (litlen[s] != 0) used_lit.push_back(s);
  }
  for (unsigned s = 0; s < ndist; ++s) {
    if (dist[s] != 0) used_dist.push_back(s);
  }
  std::size_t at = 0, written = 0;
  bool ended = false;
  auto next = [&]() -> unsigned { return at < bytes.size() ? bytes[at++] : 0; };
  while (at < bytes.size() && !used_lit.empty() && !ended) {
    const unsigned s = used_lit[next() % used_lit.size()];
    w.code(lit_codes[s], litlen[s]);
    ended = s == 256;
    if (ended) break;
    if (s < 256 || s - 257 >= 29) {
      written += 1;
      continue;
    }
    const unsigned extra = next() & ((1u << kLengthExtra[s - 257]) - 1);
    w.put(extra, kLengthExtra[s - 257]);
    if (used_dist.empty()) continue;
    // A distance that reaches back no further than what was written, when the code has one.
    std::vector<unsigned> near;
    for (unsigned d : used_dist) {
      if (kDistBase[d] <= written) near.push_back(d);
    }
    const std::vector<unsigned>& pick = near.empty() ? used_dist : near;
    const unsigned d = pick[next() % pick.size()];
    const unsigned low = next(), high = next();
    unsigned value = (low | high << 8) & ((1u << kDistExtra[d]) - 1);
    if (kDistBase[d] <= written) value = std::min<std::size_t>(value, written - kDistBase[d]);
    w.code(dist_codes[d], dist[d]);
    w.put(value, kDistExtra[d]);
    written += kLengthBase[s - 257] + extra;
  }
  if (!ended && litlen[256] != 0) w.code(lit_codes[256], litlen[256]);
  return w.bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::span<const std::uint8_t> rest(data + 1, size - 1);
  Bytes made;
  std::span<const std::uint8_t> stream = rest;
  switch ((data[0] >> 3) & 3) {
    case 1:
      made = compressed(rest, true);
      stream = made;
      break;
    case 2:
      made = compressed(rest, false);
      stream = made;
      break;
    case 3:
      made = dynamic_from(rest);
      stream = made;
      break;
    default:
      break;
  }

  // An exact allocation of the input (an empty one has no buffer at all).
  const std::unique_ptr<std::uint8_t[]> in_bytes(stream.empty() ? nullptr : new std::uint8_t[stream.size()]);
  if (!stream.empty()) std::memcpy(in_bytes.get(), stream.data(), stream.size());
  const std::span<const std::uint8_t> in(in_bytes.get(), stream.size());

  static Bytes probe(kMaxOutput + 1);
  const Reach reach = zlib_reach(stream, probe.data(), probe.size());
  const bool zlib_takes = reach.whole && reach.produced <= kMaxOutput;
  const std::size_t ours_end = strict_reach(in);

  // Exact allocations of the output, filled with bytes each unlike zlib's, so that one left unwritten
  // cannot pass for the right one. zlib takes the stream at one size only, the one it made.
  static Bytes unlike(kMaxOutput + 9);
  const std::size_t most = std::min(kMaxOutput, std::max(reach.produced + 9, ours_end));
  for (std::size_t i = 0; i < most; ++i) unlike[i] = static_cast<std::uint8_t>(~probe[i]);
  auto compare = [&](long wanted) {
    if (wanted < 0 || static_cast<std::size_t>(wanted) > most) return;
    const auto expected = static_cast<std::size_t>(wanted);
    const std::unique_ptr<std::uint8_t[]> out(expected == 0 ? nullptr : new std::uint8_t[expected]);
    if (expected != 0) std::memcpy(out.get(), unlike.data(), expected);
    const bool ours =
        velloquin::image_decode::inflate_exactly(in, std::span<std::uint8_t>(out.get(), expected));
    check(ours == (zlib_takes && expected == reach.produced));
    if (ours && expected != 0) check(std::memcmp(out.get(), probe.data(), expected) == 0);
  };
  static constexpr long kDelta[8] = {0, 0, 0, 0, -1, 1, -9, 9};
  compare(static_cast<long>(reach.produced) + kDelta[data[0] % 8]);
  for (long back = 0; back < 8; ++back) compare(static_cast<long>(ours_end) - back);
  return 0;
}
