#include "image_decode/strict_inflate.hpp"

#include <array>
#include <bit>
#include <cstddef>
#include <cstring>

namespace velloquin::image_decode {
namespace {

// Table entries as zlib lays them out: the operation in bits 8 to 15, the bits the code takes in bits 0 to
// 7 and a value in bits 16 to 31.
//   op 0:            a literal byte (value)
//   op 16 + extra:   a length or distance base (value) with `extra` extra bits
//   op 32:           end of block
//   op 64:           a code no stream may use
//   op 1 to 15:      a sub-table of 2^op entries from index `value`; the entry's bits are the root's
using Entry = std::uint32_t;

constexpr Entry make_entry(unsigned op, unsigned bits, unsigned value) {
  return static_cast<Entry>(bits | (op << 8) | (value << 16));
}
constexpr unsigned op_of(Entry e) {
  return (e >> 8) & 0xFF;
}
constexpr unsigned bits_of(Entry e) {
  return e & 0xFF;
}
constexpr unsigned value_of(Entry e) {
  return e >> 16;
}

constexpr unsigned kOpBase = 16;
constexpr unsigned kOpEnd = 32;
constexpr unsigned kOpInvalid = 64;

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLitlenRootBits = 11;
constexpr unsigned kDistRootBits = 8;
constexpr unsigned kPrecodeRootBits = 7;
// The most entries a table of these root sizes can need: zlib's `enough` counts 402 for 30 codes under an
// 8-bit root and 128 for 19 under 7 bits. For the lengths' 11-bit root (most codes then resolve in one look)
// the bound is plain: the root, and at most one sub-table of 2^(15 - 11) entries for each of the 286 codes.
constexpr std::size_t kLitlenEntries = (std::size_t{1} << 11) + 286 * (std::size_t{1} << (15 - 11));
constexpr std::size_t kDistEntries = 402;
constexpr std::size_t kPrecodeEntries = 128;

constexpr unsigned kMaxLitlenCodes = 286;
constexpr unsigned kMaxDistCodes = 30;

constexpr std::array<std::uint16_t, 29> kLengthBase{3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                                    15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                                    67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<std::uint8_t, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<std::uint16_t, 30> kDistBase{
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<std::uint8_t, 30> kDistExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                                  6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

enum class CodeKind { precode, litlen, dist };

// What a symbol of a code means, without the bits its code takes. Length codes 286 and 287 and distance
// codes 30 and 31 exist only in the fixed codes, where zlib refuses them when they are read.
Entry meaning(CodeKind kind, unsigned symbol) {
  switch (kind) {
    case CodeKind::precode:
      return make_entry(0, 0, symbol);
    case CodeKind::litlen:
      if (symbol < 256) return make_entry(0, 0, symbol);
      if (symbol == 256) return make_entry(kOpEnd, 0, 0);
      if (symbol - 257 < kLengthBase.size()) {
        return make_entry(kOpBase + kLengthExtra[symbol - 257], 0, kLengthBase[symbol - 257]);
      }
      return make_entry(kOpInvalid, 0, 0);
    case CodeKind::dist:
      if (symbol < kDistBase.size()) return make_entry(kOpBase + kDistExtra[symbol], 0, kDistBase[symbol]);
      return make_entry(kOpInvalid, 0, 0);
  }
  return make_entry(kOpInvalid, 0, 0);
}

struct Table {
  const Entry* entries = nullptr;
  unsigned root = 1;
};

// A decoding table for the code of `lengths`, zlib's way: a root table of up to `max_root` bits with
// sub-tables for longer codes, whose codes are read from the low bits first. False for lengths that zlib
// refuses: an over-subscribed code; an incomplete one, except a code of one symbol of one bit for lengths
// and distances (its other bit pattern is then a code no stream may use); and an empty precode. An empty
// distance code builds a table every read of which fails.
bool build_table(CodeKind kind, const std::uint8_t* lengths, unsigned count, unsigned max_root, Entry* out,
                 std::size_t capacity, Table& table) {
  std::array<std::uint16_t, kMaxCodeBits + 1> counts{};
  for (unsigned s = 0; s < count; ++s) ++counts[lengths[s]];
  unsigned max = kMaxCodeBits;
  while (max >= 1 && counts[max] == 0) --max;
  if (max == 0) {
    if (kind == CodeKind::precode) return false;
    out[0] = out[1] = make_entry(kOpInvalid, 1, 0);
    table = Table{out, 1};
    return true;
  }
  unsigned min = 1;
  while (counts[min] == 0) ++min;
  int left = 1;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    left <<= 1;
    left -= counts[len];
    if (left < 0) return false;
  }
  if (left > 0 && (kind == CodeKind::precode || max != 1)) return false;

  std::array<std::uint16_t, kMaxCodeBits + 2> offsets{};
  for (unsigned len = 1; len < kMaxCodeBits; ++len) offsets[len + 1] = offsets[len] + counts[len];
  std::array<std::uint16_t, 320> sorted{};
  for (unsigned s = 0; s < count; ++s) {
    if (lengths[s] != 0) sorted[offsets[lengths[s]]++] = static_cast<std::uint16_t>(s);
  }

  const unsigned root = max < max_root ? std::max(max, min) : std::max(max_root, min);
  if ((std::size_t{1} << root) > capacity) return false;
  unsigned huff = 0;  // the current code, its bits reversed
  unsigned sym = 0;   // index into sorted
  unsigned len = min;
  unsigned drop = 0;     // root bits taken before the current sub-table, or 0 in the root
  unsigned curr = root;  // bits of the current table
  Entry* next = out;     // the current table
  std::size_t used = std::size_t{1} << root;
  const unsigned mask = (1u << root) - 1;
  unsigned low = ~0u;  // the root index of the current sub-table
  for (;;) {
    const Entry here = meaning(kind, sorted[sym]) | (len - drop);
    // Every index whose low len - drop bits are the code.
    const unsigned incr = 1u << (len - drop);
    unsigned fill = 1u << curr;
    const unsigned table_size = fill;
    do {
      fill -= incr;
      next[(huff >> drop) + fill] = here;
    } while (fill != 0);

    // The next code of this length, counting with the bits reversed.
    unsigned step = 1u << (len - 1);
    while (huff & step) step >>= 1;
    huff = step != 0 ? (huff & (step - 1)) + step : 0;

    ++sym;
    if (--counts[len] == 0) {
      if (len == max) break;
      while (counts[len] == 0) ++len;
    }

    if (len > root && (huff & mask) != low) {
      if (drop == 0) drop = root;
      next += table_size;
      curr = len - drop;
      int room = 1 << curr;
      while (curr + drop < max) {
        room -= counts[curr + drop];
        if (room <= 0) break;
        ++curr;
        room <<= 1;
      }
      used += std::size_t{1} << curr;
      if (used > capacity) return false;
      low = huff & mask;
      out[low] = make_entry(curr, root, static_cast<unsigned>(next - out));
    }
  }
  // An incomplete code (one symbol of one bit): the unused pattern.
  if (huff != 0) next[huff >> drop] = make_entry(kOpInvalid, len - drop, 0);
  table = Table{out, root};
  return true;
}

struct FixedTables {
  std::array<Entry, 512> litlen{};
  std::array<Entry, 32> dist{};
  Table litlen_table;
  Table dist_table;

  FixedTables() {
    std::array<std::uint8_t, 288> lengths{};
    for (unsigned s = 0; s < 288; ++s) lengths[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
    build_table(CodeKind::litlen, lengths.data(), 288, 9, litlen.data(), litlen.size(), litlen_table);
    std::array<std::uint8_t, 32> distances{};
    distances.fill(5);
    build_table(CodeKind::dist, distances.data(), 32, 5, dist.data(), dist.size(), dist_table);
  }
};

const FixedTables& fixed_tables() {
  static const FixedTables tables;
  return tables;
}

// One load, not eight: the compiler does not join the bytes of a shifted sum on its own.
std::uint64_t load_le64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
  return v;
}

// Bits read from the low end of each byte. Past the end of the input it reads zeros, so that a code near
// the end can be looked up whole; whether a stream read into them is checked when it ends. Positions are
// counted, not pointed at, since they run past the end.
class BitReader {
 public:
  explicit BitReader(std::span<const std::uint8_t> in) : data_(in.data()), size_(in.size()) {}

  // Whether refill_fast() may be used: eight bytes to load are left in the input.
  bool roomy() const { return next_ + 8 <= size_; }

  // refill() where roomy(): at least 56 bits, without a branch. The bits above the count are always the
  // stream's next ones (or zeros), so loading them again changes nothing.
  void refill_fast() {
    buf_ |= load_le64(data_ + next_) << count_;
    next_ += (63 - count_) >> 3;
    count_ |= 56;
  }

  // At least 56 bits in the buffer.
  void refill() {
    if (next_ + 8 <= size_) {
      buf_ |= load_le64(data_ + next_) << count_;
      next_ += (63 - count_) >> 3;
      count_ |= 56;
      return;
    }
    while (count_ <= 56) {
      const std::uint64_t byte = next_ < size_ ? data_[next_] : 0;
      buf_ |= byte << count_;
      ++next_;
      count_ += 8;
    }
  }

  std::uint64_t peek() const { return buf_; }
  void drop(unsigned n) {
    buf_ >>= n;
    count_ -= n;
  }
  unsigned take(unsigned n) {
    const unsigned v = static_cast<unsigned>(buf_ & ((std::uint64_t{1} << n) - 1));
    drop(n);
    return v;
  }
  unsigned available() const { return count_; }

  // Bytes read so far, the partly read one included.
  std::size_t consumed() const { return next_ - count_ / 8; }
  // Far past the end: the stream has long been broken.
  bool overrun() const { return next_ > size_ + 16; }
  std::size_t size() const { return size_; }

  // Leaves the bit buffer for a stored block: the rest of the current byte is dropped.
  std::size_t byte_position() {
    drop(count_ & 7);
    const std::size_t at = consumed();
    skip_to(at);
    return at;
  }
  void skip_to(std::size_t at) {
    buf_ = 0;
    count_ = 0;
    next_ = at;
  }
  const std::uint8_t* data() const { return data_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;  // the next byte to fetch
  std::uint64_t buf_ = 0;
  unsigned count_ = 0;
};

// Copied into locals by the decoding loop: the bytes it writes could otherwise alias them, and every
// write would make the compiler read them back from memory.
struct Lookup {
  const Entry* entries;
  std::uint64_t mask;

  explicit Lookup(const Table& table) : entries(table.entries), mask((std::uint64_t{1} << table.root) - 1) {}

  Entry operator()(BitReader& bits) const {
    Entry e = entries[bits.peek() & mask];
    const unsigned op = op_of(e);
    if (op != 0 && op < kOpBase) {
      bits.drop(bits_of(e));
      e = entries[value_of(e) + (bits.peek() & ((1u << op) - 1))];
    }
    bits.drop(bits_of(e));
    return e;
  }
};

Entry lookup(const Table& table, BitReader& bits) {
  return Lookup(table)(bits);
}

// The bytes of a match, `distance` back; `out` has room for `length` + 8 when `roomy`.
void copy_match(std::uint8_t* out, unsigned distance, unsigned length, bool roomy) {
  const std::uint8_t* from = out - distance;
  if (roomy && distance >= 8) {
    // Eight bytes at a time, each read from bytes already written; up to seven bytes past the match are
    // written too and overwritten later.
    std::uint8_t* const end = out + length;
    do {
      std::memcpy(out, from, 8);
      out += 8;
      from += 8;
    } while (out < end);
    return;
  }
  if (distance == 1) {
    std::memset(out, from[0], length);
    return;
  }
  for (unsigned i = 0; i < length; ++i) out[i] = from[i];
}

// copy_match() where at least `length` + 16 bytes of room follow `out`: whole words, the last one written
// partly past the match (overwritten by what comes next).
void copy_match_roomy(std::uint8_t* out, unsigned distance, unsigned length) {
  std::uint8_t* const end = out + length;
  const std::uint8_t* from = out - distance;
  if (distance < 16 && distance > 1 && length >= 16) {
    // The repeating bytes laid out once, then stored 16 at a time, each store a whole number of periods
    // further on: reading back bytes just written would make every word wait for the one before.
    std::uint8_t pattern[16];
    for (unsigned i = 0; i < 16; ++i) pattern[i] = i < distance ? from[i] : pattern[i - distance];
    const unsigned step = 16 - 16 % distance;
    do {
      std::memcpy(out, pattern, 16);
      out += step;
    } while (out < end);
    return;
  }
  if (distance >= 16) {
    do {
      std::uint8_t block[16];
      std::memcpy(block, from, 16);
      std::memcpy(out, block, 16);
      out += 16;
      from += 16;
    } while (out < end);
    return;
  }
  if (distance >= 8) {
    do {
      std::uint64_t word;
      std::memcpy(&word, from, 8);
      std::memcpy(out, &word, 8);
      out += 8;
      from += 8;
    } while (out < end);
    return;
  }
  if (distance == 1) {
    const std::uint64_t word = 0x0101010101010101ull * from[0];
    do {
      std::memcpy(out, &word, 8);
      out += 8;
    } while (out < end);
    return;
  }
  // A short match: word by word, stepping by the distance, so each word read begins with bytes already
  // written.
  do {
    std::uint64_t word;
    std::memcpy(&word, from, 8);
    std::memcpy(out, &word, 8);
    out += distance;
    from += distance;
  } while (out < end);
}

struct Output {
  std::uint8_t* begin;
  std::uint8_t* next;
  std::uint8_t* end;
};

// The longest match, and the bytes a roomy copy may write past it.
constexpr std::size_t kFastRoom = 258 + 16;

// Why the fast part of decode_block stopped.
enum class Stop { slow, end, fault };

// The bulk of a block: while eight bytes of input and kFastRoom bytes of output are left, every symbol is
// decoded after a refill without a branch, up to three literals a refill, and matches are copied in whole
// words. It stops at the end of the block, at a code no stream may use, or where the checks of the careful
// loop are needed again. Refusals are those of the careful loop.
Stop decode_fast(BitReader& bits, const Lookup& litlen, const Lookup& dist, std::uint8_t*& out,
                 std::uint8_t* const begin, std::uint8_t* const end) {
  std::uint8_t* o = out;
  Stop stop = Stop::slow;
  while (bits.roomy() && static_cast<std::size_t>(end - o) >= kFastRoom) {
    bits.refill_fast();
    // Three codes take at most 45 of the 56 bits.
    Entry e = litlen(bits);
    if (op_of(e) == 0) {
      *o++ = static_cast<std::uint8_t>(value_of(e));
      e = litlen(bits);
      if (op_of(e) == 0) {
        *o++ = static_cast<std::uint8_t>(value_of(e));
        e = litlen(bits);
        if (op_of(e) == 0) {
          *o++ = static_cast<std::uint8_t>(value_of(e));
          continue;
        }
      }
      // A length's extra bits, a distance code and its extra bits take at most 33 more. The literals may
      // have taken the input up to its last eight bytes.
      if (bits.roomy()) {
        bits.refill_fast();
      } else {
        bits.refill();
      }
    }
    const unsigned op = op_of(e);
    if ((op & kOpBase) == 0) {
      stop = (op & kOpEnd) ? Stop::end : Stop::fault;
      break;
    }
    const unsigned length = value_of(e) + bits.take(op & 15);
    const Entry d = dist(bits);
    const unsigned dop = op_of(d);
    if ((dop & kOpBase) == 0) {
      stop = Stop::fault;
      break;
    }
    const unsigned distance = value_of(d) + bits.take(dop & 15);
    if (distance > static_cast<std::size_t>(o - begin)) {
      stop = Stop::fault;
      break;
    }
    copy_match_roomy(o, distance, length);
    o += length;
  }
  out = o;
  return stop;
}

bool decode_block(BitReader& stream, const Table& litlen_table, const Table& dist_table, Output& out) {
  BitReader bits = stream;
  const Lookup litlen(litlen_table);
  const Lookup dist(dist_table);
  std::uint8_t* o = out.next;
  std::uint8_t* const o_begin = out.begin;
  std::uint8_t* const o_end = out.end;
  switch (decode_fast(bits, litlen, dist, o, o_begin, o_end)) {
    case Stop::fault:
      return false;
    case Stop::end:
      out.next = o;
      stream = bits;
      return true;
    case Stop::slow:
      break;
  }
  for (;;) {
    // A refill leaves at least 56 bits: a few literals' worth, or one match (a length code with its extra
    // bits and a distance code with its own take at most 48).
    if (bits.available() < kMaxCodeBits) {
      if (bits.overrun()) return false;
      bits.refill();
    }
    const Entry e = litlen(bits);
    const unsigned op = op_of(e);
    if (op == 0) {
      if (o == o_end) return false;
      *o++ = static_cast<std::uint8_t>(value_of(e));
      continue;
    }
    if (op & kOpBase) {
      if (bits.available() < 5 + kMaxCodeBits + 13) bits.refill();
      const unsigned length = value_of(e) + bits.take(op & 15);
      const Entry d = dist(bits);
      const unsigned dop = op_of(d);
      if ((dop & kOpBase) == 0) return false;
      const unsigned distance = value_of(d) + bits.take(dop & 15);
      if (distance > static_cast<std::size_t>(o - o_begin)) return false;
      const std::size_t room = static_cast<std::size_t>(o_end - o);
      if (length > room) return false;
      copy_match(o, distance, length, room >= std::size_t{length} + 8);
      o += length;
      continue;
    }
    out.next = o;
    stream = bits;
    return op & kOpEnd;
  }
}

bool stored_block(BitReader& bits, Output& out) {
  const std::size_t at = bits.byte_position();
  if (at > bits.size() || bits.size() - at < 4) return false;
  const std::uint8_t* p = bits.data() + at;
  const unsigned length = p[0] | (unsigned{p[1]} << 8);
  const unsigned inverse = p[2] | (unsigned{p[3]} << 8);
  if (length != (~inverse & 0xFFFF)) return false;
  if (bits.size() - at - 4 < length || static_cast<std::size_t>(out.end - out.next) < length) return false;
  if (length != 0) std::memcpy(out.next, p + 4, length);  // an empty output may have no buffer at all
  out.next += length;
  bits.skip_to(at + 4 + length);
  return true;
}

struct DynamicTables {
  std::array<Entry, kLitlenEntries> litlen_entries;
  std::array<Entry, kDistEntries> dist_entries;
  Table litlen;
  Table dist;
};

bool read_dynamic_tables(BitReader& bits, DynamicTables& tables) {
  bits.refill();
  const unsigned nlen = bits.take(5) + 257;
  const unsigned ndist = bits.take(5) + 1;
  const unsigned ncode = bits.take(4) + 4;
  if (nlen > kMaxLitlenCodes || ndist > kMaxDistCodes) return false;
  static constexpr std::array<std::uint8_t, 19> kOrder{16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};
  std::array<std::uint8_t, 19> precode_lengths{};
  for (unsigned i = 0; i < ncode; ++i) {
    if (bits.available() < 3) bits.refill();
    precode_lengths[kOrder[i]] = static_cast<std::uint8_t>(bits.take(3));
  }
  std::array<Entry, kPrecodeEntries> precode_entries;
  Table precode;
  if (!build_table(CodeKind::precode, precode_lengths.data(), 19, kPrecodeRootBits, precode_entries.data(),
                   precode_entries.size(), precode)) {
    return false;
  }

  std::array<std::uint8_t, kMaxLitlenCodes + kMaxDistCodes> lengths{};
  const unsigned total = nlen + ndist;
  unsigned have = 0;
  while (have < total) {
    if (bits.overrun()) return false;
    bits.refill();
    const unsigned symbol = value_of(lookup(precode, bits));
    if (symbol < 16) {
      lengths[have++] = static_cast<std::uint8_t>(symbol);
      continue;
    }
    std::uint8_t repeated = 0;
    unsigned times = 0;
    if (symbol == 16) {
      if (have == 0) return false;
      repeated = lengths[have - 1];
      times = 3 + bits.take(2);
    } else if (symbol == 17) {
      times = 3 + bits.take(3);
    } else {
      times = 11 + bits.take(7);
    }
    if (have + times > total) return false;
    while (times-- > 0) lengths[have++] = repeated;
  }
  // A block must be able to end.
  if (lengths[256] == 0) return false;
  return build_table(CodeKind::litlen, lengths.data(), nlen, kLitlenRootBits, tables.litlen_entries.data(),
                     tables.litlen_entries.size(), tables.litlen) &&
         build_table(CodeKind::dist, lengths.data() + nlen, ndist, kDistRootBits, tables.dist_entries.data(),
                     tables.dist_entries.size(), tables.dist);
}

}  // namespace

bool inflate_exactly(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                     const std::function<bool()>& give_up) {
  BitReader bits(in);
  Output output{out.data(), out.data(), out.data() + out.size()};
  DynamicTables dynamic;
  for (;;) {
    if (bits.overrun() || (give_up && give_up())) return false;
    bits.refill();
    const bool last = bits.take(1) != 0;
    const unsigned type = bits.take(2);
    bool ok = false;
    if (type == 0) {
      ok = stored_block(bits, output);
    } else if (type == 1) {
      const FixedTables& fixed = fixed_tables();
      ok = decode_block(bits, fixed.litlen_table, fixed.dist_table, output);
    } else if (type == 2) {
      ok = read_dynamic_tables(bits, dynamic) && decode_block(bits, dynamic.litlen, dynamic.dist, output);
    }
    if (!ok) return false;
    if (last) break;
  }
  // The rest of the last byte is padding; the stream must end with the input and fill the output.
  return bits.consumed() == bits.size() && output.next == output.end;
}

}  // namespace velloquin::image_decode
