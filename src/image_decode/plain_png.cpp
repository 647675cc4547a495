#include "image_decode/plain_png.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <vector>

#include <libdeflate.h>
#include <zlib.h>

namespace velloquin::image_decode {
namespace {

constexpr std::array<std::uint8_t, 8> kSignature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
constexpr std::uint32_t kMaxChunkLength = 0x7FFF'FFFF;
// Room left in the allocation limit beyond this path's own buffers, so that the general decoder, whose
// buffers are never larger, would not have hit the limit either.
constexpr std::uint64_t kAllocationMargin = 1 << 20;

std::uint32_t be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

bool is_type(const std::uint8_t* p, const char (&type)[5]) { return std::memcmp(p, type, 4) == 0; }

struct Layout {
  ColorType color;
  unsigned channels;
};

std::optional<Layout> plain_layout(std::uint8_t color_type) {
  switch (color_type) {
    case 0:
      return Layout{ColorType::grey8, 1};
    case 2:
      return Layout{ColorType::rgb8, 3};
    case 4:
      return Layout{ColorType::grey_alpha8, 2};
    case 6:
      return Layout{ColorType::rgba8, 4};
    default:
      return std::nullopt;
  }
}

// The IDAT data of a file, possibly in many chunks, read as one stream.
class IdatStream {
 public:
  void add(std::span<const std::uint8_t> data) {
    if (!data.empty()) parts_.push_back(data);
    length_ += data.size();
  }
  std::uint64_t length() const { return length_; }

  // Copies `n` bytes from `offset` on.
  void copy(std::uint64_t offset, std::uint8_t* out, std::size_t n) const {
    for (const auto& part : parts_) {
      if (n == 0) return;
      if (offset >= part.size()) {
        offset -= part.size();
        continue;
      }
      const std::size_t take = std::min<std::uint64_t>(n, part.size() - offset);
      std::memcpy(out, part.data() + offset, take);
      out += take, n -= take, offset = 0;
    }
  }

  // The parts of bytes `begin` to `end` - 1, in order.
  template <class Visit>
  bool each(std::uint64_t begin, std::uint64_t end, Visit&& visit) const {
    std::uint64_t at = 0;
    for (const auto& part : parts_) {
      const std::uint64_t from = std::max(begin, at);
      const std::uint64_t to = std::min<std::uint64_t>(end, at + part.size());
      if (from < to && !visit(part.subspan(from - at, to - from))) return false;
      at += part.size();
    }
    return true;
  }

 private:
  std::vector<std::span<const std::uint8_t>> parts_;
  std::uint64_t length_ = 0;
};

// zlib's own checks of the stream header, with a 32 KiB window only: a smaller declared window changes
// what the general decoder accepts, so such a stream is left to it.
bool plain_zlib_header(std::uint8_t cmf, std::uint8_t flg) {
  return cmf == 0x78 && (std::uint32_t{cmf} * 256 + flg) % 31 == 0 && (flg & 0x20) == 0;
}

struct Inflater {
  z_stream z{};
  bool ready = false;
  ~Inflater() {
    if (ready) ::inflateEnd(&z);
  }
};

// Output inflated at a time: each piece is checksummed and its rows reconstructed while it is still in the
// caches, rather than in passes of their own over the whole image once it has been inflated.
constexpr std::size_t kInflatePiece = 256u << 10;

// The raw deflate data into exactly `out`: the stream must end where the data ends and fill `out` to its
// last byte. After each call of the inflater, `consume(produced)` is told how many bytes of `out` are there;
// it may change any of them, since the inflater reads its earlier output from a window of its own, and
// answers false to give up.
template <class Consume>
bool inflate_exactly(const IdatStream& idat, std::uint64_t begin, std::uint64_t end, std::span<std::uint8_t> out,
                     Consume&& consume) {
  Inflater inflater;
  if (::inflateInit2(&inflater.z, -15) != Z_OK) return false;
  inflater.ready = true;
  z_stream& z = inflater.z;
  z.next_out = out.data();
  bool ended = false;
  std::size_t produced = 0;
  const bool fed = idat.each(begin, end, [&](std::span<const std::uint8_t> part) {
    if (ended) return false;  // data after the end of the stream
    std::size_t offset = 0;
    while (offset < part.size()) {
      const std::size_t in_now = std::min<std::size_t>(part.size() - offset, std::numeric_limits<uInt>::max());
      const std::size_t out_now = std::min<std::size_t>(out.size() - produced, kInflatePiece);
      z.next_in = const_cast<Bytef*>(part.data() + offset);
      z.avail_in = static_cast<uInt>(in_now);
      z.next_out = out.data() + produced;
      z.avail_out = static_cast<uInt>(out_now);
      const int status = ::inflate(&z, Z_NO_FLUSH);
      offset += in_now - z.avail_in;
      if (z.avail_out != out_now) {
        produced += out_now - z.avail_out;
        if (!consume(produced)) return false;
      }
      if (status == Z_STREAM_END) {
        ended = true;
        return offset == part.size();
      }
      if (status != Z_OK) return false;
      // Out of room with input left: more data than the image holds.
      if (produced == out.size() && z.avail_in != 0) return false;
    }
    return true;
  });
  return fed && ended && produced == out.size();
}

// PNG's reconstruction of one row in place, `bpp` bytes a pixel; `prior` is the row above, unfiltered,
// or null for the first row (which reads as zeros).
bool unfilter_row(std::uint8_t filter, std::uint8_t* row, const std::uint8_t* prior, std::size_t n, unsigned bpp) {
  switch (filter) {
    case 0:
      return true;
    case 1:
      for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
      return true;
    case 2:
      if (prior != nullptr) {
        for (std::size_t i = 0; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      }
      return true;
    case 3:
      if (prior == nullptr) {
        for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (row[i - bpp] >> 1));
        return true;
      }
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + (prior[i] >> 1));
      for (std::size_t i = bpp; i < n; ++i) {
        row[i] = static_cast<std::uint8_t>(row[i] + ((std::uint32_t{row[i - bpp]} + prior[i]) >> 1));
      }
      return true;
    case 4:
      if (prior == nullptr) {  // the predictor is then the left neighbour: Sub
        for (std::size_t i = bpp; i < n; ++i) row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
        return true;
      }
      for (std::size_t i = 0; i < bpp; ++i) row[i] = static_cast<std::uint8_t>(row[i] + prior[i]);
      for (std::size_t i = bpp; i < n; ++i) {
        const int a = row[i - bpp], b = prior[i], c = prior[i - bpp];
        const int p = a + b - c;
        const int pa = p > a ? p - a : a - p;
        const int pb = p > b ? p - b : b - p;
        const int pc = p > c ? p - c : c - p;
        const int predicted = pa <= pb && pa <= pc ? a : (pb <= pc ? b : c);
        row[i] = static_cast<std::uint8_t>(row[i] + predicted);
      }
      return true;
    default:
      return false;
  }
}

}  // namespace

std::optional<DecodedImage> decode_plain_png(std::span<const std::uint8_t> file, ValidatedSize expected,
                                             const DecodeLimits& limits) {
  const std::uint8_t* bytes = file.data();
  if (file.size() < 8 + 25 || std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0) return std::nullopt;
  if (be32(bytes + 8) != 13 || !is_type(bytes + 12, "IHDR") || be32(bytes + 29) != libdeflate_crc32(0, bytes + 12, 17)) {
    return std::nullopt;
  }
  const std::uint8_t* ihdr = bytes + 16;
  const std::uint32_t width = be32(ihdr), height = be32(ihdr + 4);
  if (width != expected.width || height != expected.height || width == 0 || height == 0 ||
      width > limits.max_width || height > limits.max_height) {
    return std::nullopt;
  }
  const std::optional<Layout> layout = plain_layout(ihdr[9]);
  // 8 bits, a plain layout, deflate, the standard filters, no interlacing.
  if (ihdr[8] != 8 || !layout || ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0) return std::nullopt;

  IdatStream idat;
  bool seen_phys = false;
  bool in_idat = false;
  std::size_t at = 33;
  for (;;) {
    if (file.size() - at < 12) return std::nullopt;
    const std::uint32_t length = be32(bytes + at);
    if (length > kMaxChunkLength || file.size() - at - 12 < length) return std::nullopt;
    const std::uint8_t* type = bytes + at + 4;
    const std::uint8_t* data = type + 4;
    if (be32(data + length) != libdeflate_crc32(0, type, std::size_t{length} + 4)) return std::nullopt;
    at += std::size_t{length} + 12;
    if (is_type(type, "IDAT")) {
      in_idat = true;
      idat.add(std::span(data, length));
    } else if (is_type(type, "IEND")) {
      if (!in_idat || length != 0 || at != file.size()) return std::nullopt;
      break;
    } else if (is_type(type, "pHYs")) {
      // Once, before the image data, with the values the PNG format allows.
      if (in_idat || seen_phys || length != 9) return std::nullopt;
      const std::uint32_t x = be32(data), y = be32(data + 4);
      if (x == 0 || y == 0 || x > kMaxChunkLength || y > kMaxChunkLength || data[8] > 1) return std::nullopt;
      seen_phys = true;
    } else {
      return std::nullopt;
    }
  }

  const std::size_t stride = std::size_t{width} * layout->channels;
  const std::uint64_t filtered_bytes = std::uint64_t{height} * (stride + 1);
  const std::uint64_t out_bytes = std::uint64_t{height} * stride;
  if (file.size() + filtered_bytes + out_bytes + kAllocationMargin > limits.max_alloc_bytes) return std::nullopt;

  // The zlib header, the deflate data, and the Adler-32 of the inflated bytes.
  if (idat.length() < 2 + 4) return std::nullopt;
  std::uint8_t header[2];
  idat.copy(0, header, 2);
  if (!plain_zlib_header(header[0], header[1])) return std::nullopt;
  std::uint8_t trailer[4];
  idat.copy(idat.length() - 4, trailer, 4);

  // The rows are inflated into the image's own buffer and moved down over their filter bytes as they are
  // reconstructed, row y from y * (stride + 1) + 1 to y * stride: each lands below the next one's bytes
  // and above the row it was predicted from. An RGB buffer is given room for the RGBA it is converted to
  // (to_rgba8 widens it in place), the size its decode was admitted under. The buffer is not cleared first:
  // the stream must fill it to its last byte.
  DecodedImage image;
  image.width = width;
  image.height = height;
  image.color = layout->color;
  PixelBytes& samples = image.samples8;
  const std::uint64_t rgba_bytes = std::uint64_t{width} * height * 4;
  samples.reserve(static_cast<std::size_t>(layout->color == ColorType::rgb8 ? std::max(filtered_bytes, rgba_bytes)
                                                                            : filtered_bytes));
  samples.resize(static_cast<std::size_t>(filtered_bytes));
  // Each piece is added to the checksum first, then every row it completes is reconstructed: a row moves
  // down only over bytes already checksummed.
  std::uint8_t* data = samples.data();
  std::uint32_t adler = 1;
  std::size_t summed = 0;
  std::uint32_t rows = 0;
  const auto consume = [&](std::size_t produced) {
    if (limits.give_up && limits.give_up()) return false;
    adler = libdeflate_adler32(adler, data + summed, produced - summed);
    summed = produced;
    for (; rows < height && (std::size_t{rows} + 1) * (stride + 1) <= produced; ++rows) {
      const std::uint8_t* line = data + std::size_t{rows} * (stride + 1);
      const std::uint8_t filter = line[0];
      std::uint8_t* row = data + std::size_t{rows} * stride;
      std::memmove(row, line + 1, stride);
      if (!unfilter_row(filter, row, rows == 0 ? nullptr : row - stride, stride, layout->channels)) return false;
    }
    return true;
  };
  if (!inflate_exactly(idat, 2, idat.length() - 4, samples, consume)) return std::nullopt;
  if (adler != be32(trailer) || rows != height) return std::nullopt;
  samples.resize(static_cast<std::size_t>(out_bytes));
  return image;
}

}  // namespace velloquin::image_decode
