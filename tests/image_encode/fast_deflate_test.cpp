#include "image_encode/fast_deflate.hpp"

#include <optional>
#include <random>
#include <vector>

#include <zlib.h>

#include <gtest/gtest.h>

namespace velloquin::image_encode {
namespace {

// zlib's raw inflate of a whole stream: what it gives, or nothing when it refuses the stream or finds it
// does not end where the bytes do.
std::optional<std::vector<std::uint8_t>> inflate_raw(const std::vector<std::uint8_t>& stream,
                                                     std::size_t expected) {
  z_stream z{};
  if (inflateInit2(&z, -15) != Z_OK) return std::nullopt;
  std::vector<std::uint8_t> out(expected + 1);
  z.next_in = const_cast<std::uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int status = inflate(&z, Z_FINISH);
  const bool whole = status == Z_STREAM_END && z.avail_in == 0;
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  if (!whole) return std::nullopt;
  return out;
}

// Pieces compressed apart, on any thread, and put one after another make one stream of their bytes; the
// output never passes the bound, for data that compresses well, not at all, and not at all in pieces
// larger than a stored block.
TEST(FastDeflate, PiecesCompressedApartMakeOneStream) {
  std::mt19937 random(3);
  struct Case {
    const char* name;
    std::vector<std::size_t> pieces;
    bool noise;
  };
  const Case cases[] = {{"one piece", {100'000}, false},
                        {"rows in bands", {1 << 20, 1 << 20, 12'345}, false},
                        {"noise", {70'000, 200'000, 1}, true},
                        {"tiny pieces", {1, 2, 3, 65'535, 65'536}, true}};
  for (const Case& c : cases) {
    std::vector<std::uint8_t> input, stream;
    for (std::size_t k = 0; k < c.pieces.size(); ++k) {
      std::vector<std::uint8_t> piece(c.pieces[k]);
      for (std::size_t i = 0; i < piece.size(); ++i) {
        piece[i] =
            c.noise ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>((i / 64) % 7 * (i % 3));
      }
      std::vector<std::uint8_t> out(fast_deflate_bound(piece.size()));
      const std::size_t n = fast_deflate(piece, out.data(), out.size(), k + 1 == c.pieces.size());
      ASSERT_GT(n, 0u) << c.name << ", piece " << k;
      ASSERT_LE(n, fast_deflate_bound(piece.size())) << c.name;
      stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
      input.insert(input.end(), piece.begin(), piece.end());
    }
    const auto inflated = inflate_raw(stream, input.size());
    ASSERT_TRUE(inflated.has_value()) << c.name;
    EXPECT_EQ(*inflated, input) << c.name;
  }
}

// A piece handed over in parts makes the same stream as one handed over whole would inflate to, and the
// two kinds of piece follow one another in a stream.
TEST(FastDeflate, PiecesHandedOverInPartsContinueTheStream) {
  std::vector<std::uint8_t> input, stream;
  const std::vector<std::vector<std::size_t>> pieces = {
      {65'536, 65'536, 100}, {1}, {20'481, 20'481, 20'481, 7}};
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    std::size_t total = 0;
    for (const std::size_t part : pieces[k]) total += part;
    std::vector<std::uint8_t> out(fast_deflate_bound(total));
    const bool last = k + 1 == pieces.size();
    std::size_t n = 0;
    if (k == 1) {
      std::vector<std::uint8_t> whole(total, 5);
      n = fast_deflate(whole, out.data(), out.size(), last);
      input.insert(input.end(), whole.begin(), whole.end());
    } else {
      FastDeflatePiece piece(out.data(), out.size());
      for (const std::size_t size : pieces[k]) {
        std::vector<std::uint8_t> part(size);
        for (std::size_t i = 0; i < size; ++i) part[i] = static_cast<std::uint8_t>((i * k) % 251 + (i / 300));
        ASSERT_TRUE(piece.add(part));
        input.insert(input.end(), part.begin(), part.end());
      }
      n = piece.finish(last);
    }
    ASSERT_GT(n, 0u) << "piece " << k;
    ASSERT_LE(n, out.size());
    stream.insert(stream.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
  }
  const auto inflated = inflate_raw(stream, input.size());
  ASSERT_TRUE(inflated.has_value());
  EXPECT_EQ(*inflated, input);
}

// An input too large for one call of the library goes in chunks that make one stream, within the bound.
TEST(FastDeflate, AnInputTooLargeForOneCallGoesInChunks) {
  std::mt19937 random(4);
  std::vector<std::uint8_t> input(300'000);
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = i % 3 == 0 ? static_cast<std::uint8_t>(random()) : static_cast<std::uint8_t>(i / 1000);
  }
  for (const std::size_t chunk :
       {std::size_t{1000}, std::size_t{65'536}, std::size_t{100'000}, input.size()}) {
    for (const bool last : {true, false}) {
      std::vector<std::uint8_t> out(fast_deflate_bound(input.size()) + (input.size() / chunk + 1) * 6);
      const std::size_t n = fast_deflate_in_chunks(input, out.data(), out.size(), last, chunk);
      ASSERT_GT(n, 0u) << chunk;
      std::vector<std::uint8_t> stream(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(n));
      if (!last) {
        // Ended by a last piece of nothing.
        std::vector<std::uint8_t> end(fast_deflate_bound(0));
        const std::size_t closing = fast_deflate({}, end.data(), end.size(), true);
        ASSERT_GT(closing, 0u);
        stream.insert(stream.end(), end.begin(), end.begin() + static_cast<std::ptrdiff_t>(closing));
      }
      EXPECT_EQ(inflate_raw(stream, input.size()), input) << "chunks of " << chunk << (last ? ", last" : "");
    }
  }
}

// A piece that is not the last leaves the stream open: inflating it alone never reaches the end.
TEST(FastDeflate, OnlyTheLastPieceEndsTheStream) {
  const std::vector<std::uint8_t> piece(5000, 42);
  std::vector<std::uint8_t> out(fast_deflate_bound(piece.size()));
  const std::size_t open = fast_deflate(piece, out.data(), out.size(), false);
  ASSERT_GT(open, 0u);
  EXPECT_FALSE(
      inflate_raw(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(open)),
                  piece.size())
          .has_value());
  const std::size_t closed = fast_deflate(piece, out.data(), out.size(), true);
  ASSERT_GT(closed, 0u);
  EXPECT_EQ(
      inflate_raw(std::vector<std::uint8_t>(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(closed)),
                  piece.size()),
      piece);
}

// Too small an output is refused, never overrun.
TEST(FastDeflate, AnOutputTooSmallIsRefused) {
  std::mt19937 random(9);
  std::vector<std::uint8_t> noise(10'000);
  for (std::uint8_t& b : noise) b = static_cast<std::uint8_t>(random());
  std::vector<std::uint8_t> out(200, 0xEE);
  EXPECT_EQ(fast_deflate(noise, out.data(), 100, true), 0u);
  for (std::size_t i = 100; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE) << "byte " << i;
}

}  // namespace
}  // namespace velloquin::image_encode
