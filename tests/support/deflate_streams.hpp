#pragma once

// Deflate streams made bit by bit or by the real compressors, and zlib's verdict on one, for the tests,
// the seed corpus and the fuzz target of the strict inflater. No test framework here: the fuzz target
// includes it too.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

namespace velloquin::deflate_streams {

using Bytes = std::vector<std::uint8_t>;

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
  // The rest of the byte is left zero.
  void align() { used = static_cast<unsigned>(bytes.size() * 8); }
};

inline void fixed_literal(BitWriter& w, unsigned symbol) {
  if (symbol < 144) return w.code(0x30 + symbol, 8);
  if (symbol < 256) return w.code(0x190 + symbol - 144, 9);
  if (symbol < 280) return w.code(symbol - 256, 7);
  w.code(0xC0 + symbol - 280, 8);
}

// The canonical codes of a set of lengths (over-subscribed lengths get whatever codes the counting gives).
inline std::vector<unsigned> canonical(const std::vector<unsigned>& lengths) {
  unsigned counts[16] = {}, next[16] = {};
  for (unsigned l : lengths) counts[l] += l != 0;
  for (unsigned bits = 1, code = 0; bits < 16; ++bits) next[bits] = code = (code + counts[bits - 1]) << 1;
  std::vector<unsigned> codes(lengths.size());
  for (std::size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = next[lengths[s]]++;
  }
  return codes;
}

// The header of a dynamic block whose code lengths are sent with a precode of sixteen 4-bit codes (one
// per length, no repeats). The counts are taken from the vectors as given, however wrong.
inline void dynamic_header(BitWriter& w, bool last, const std::vector<unsigned>& litlen,
                           const std::vector<unsigned>& dist) {
  w.put(last ? 1 : 0, 1);
  w.put(2, 2);
  w.put(static_cast<std::uint32_t>(litlen.size() - 257), 5);
  w.put(static_cast<std::uint32_t>(dist.size() - 1), 5);
  w.put(19 - 4, 4);
  static constexpr unsigned kOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  for (unsigned sym : kOrder) w.put(sym < 16 ? 4 : 0, 3);
  for (unsigned l : litlen) w.code(l, 4);
  for (unsigned l : dist) w.code(l, 4);
}

// A final dynamic block of that header followed by the raw bits of `body`.
inline Bytes dynamic_block(const std::vector<unsigned>& litlen, const std::vector<unsigned>& dist,
                           const std::vector<std::pair<unsigned, unsigned>>& body) {
  BitWriter w;
  dynamic_header(w, true, litlen, dist);
  for (auto [code, length] : body) w.code(code, length);
  return w.bytes;
}

// A raw deflate stream from zlib; empty if zlib fails. The compressors are kept for the next call, since
// making one costs far more than compressing a small input (the fuzz target compresses one a run).
inline Bytes zlib_deflate(std::span<const std::uint8_t> data, int level, int strategy) {
  static z_stream streams[10][5];
  static bool ready[10][5];
  if (level < 0 || level > 9 || strategy < 0 || strategy > 4) return {};
  z_stream& z = streams[level][strategy];
  if (!ready[level][strategy]) {
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy) != Z_OK) return {};
    ready[level][strategy] = true;
  } else if (deflateReset(&z) != Z_OK) {
    return {};
  }
  Bytes out(deflateBound(&z, static_cast<uLong>(data.size())) + 64);
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  return status == Z_STREAM_END ? out : Bytes{};
}

// A raw deflate stream from libdeflate (levels 0 to 12); empty if it fails.
inline Bytes libdeflate_deflate(std::span<const std::uint8_t> data, int level) {
  static libdeflate_compressor* compressors[13];
  if (level < 0 || level > 12) return {};
  if (compressors[level] == nullptr) compressors[level] = libdeflate_alloc_compressor(level);
  libdeflate_compressor* compressor = compressors[level];
  if (compressor == nullptr) return {};
  Bytes out(libdeflate_deflate_compress_bound(compressor, data.size()));
  out.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  return out;
}

// What zlib's raw inflate (a 32 KiB window) makes of `stream` when it must produce exactly `size` bytes
// and end with the stream: the bytes, or nothing. A byte more of room shows a stream that makes more.
inline std::optional<Bytes> zlib_inflate(std::span<const std::uint8_t> stream, std::size_t size) {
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

}  // namespace velloquin::deflate_streams
