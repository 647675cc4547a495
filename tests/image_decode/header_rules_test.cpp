/*
 * Checks the rules that read an image's width and height from its leading bytes, and the check
 * that a size is within limits. Small builders put together PNG, JPEG and WebP byte strings that
 * hold headers but no real pixel data. Tables then pair such strings with the size expected, or
 * with no value where the rule must give up. Several inputs put a misleading or broken part before
 * a good header, which tells skipping a part apart from stopping at it.
 */
#include "image_decode/header_rules.hpp"

#include <gtest/gtest.h>

#include "support/test_images.hpp"

namespace velloquin::image_decode {
namespace {

using test_images::Bytes;

// Eight signature bytes, the chunk length 13, the type IHDR and two big-endian sizes make 24
// bytes. The rest of IHDR and its CRC are left out, so a rule that needed them would fail these
// tests.
Bytes png_prefix(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  test_images::put_be32(b, w);
  test_images::put_be32(b, h);
  return b;
}

TEST(PngHeaderRule, ReadsIhdrAndNeedsTwentyFourBytes) {
  Bytes b = png_prefix(65'536, 7);
  EXPECT_EQ(png_header_size(b), (ValidatedSize{65'536, 7}));
  // With 23 bytes the last byte of the height is gone, so no size may be reported.
  EXPECT_FALSE(png_header_size(std::span(b).first(23)));
  Bytes other = b;
  // Index 12 is the first letter of the chunk type; the signature before it stays intact.
  other[12] = 'i';
  EXPECT_FALSE(png_header_size(other));
  Bytes bad_signature = b;
  // This breaks the last signature byte and asks the combined rule, so the JPEG and WebP rules
  // must turn the bytes down as well.
  bad_signature[7] = 0;
  EXPECT_FALSE(header_rule_size(bad_signature));
}

// The length field counts its own two bytes but not the marker: a nine-byte frame body gives 11,
// written 0x00 0x0B. A body above 65533 bytes would wrap the 16-bit length.
Bytes segment(std::uint8_t marker, Bytes body) {
  Bytes out = {0xFF, marker};
  const auto length = static_cast<std::uint16_t>(body.size() + 2);
  out.push_back(static_cast<std::uint8_t>(length >> 8));
  out.push_back(static_cast<std::uint8_t>(length));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// Precision, height, width (big-endian), one component.
Bytes sof_body(std::uint16_t height, std::uint16_t width) {
  // Height comes first here but second in ValidatedSize, so sof_body(480, 640) is expected back as
  // {640, 480}.
  return {8,
          static_cast<std::uint8_t>(height >> 8),
          static_cast<std::uint8_t>(height),
          static_cast<std::uint8_t>(width >> 8),
          static_cast<std::uint8_t>(width),
          1,
          1,
          0x11,
          0};
}

Bytes jpeg(std::initializer_list<Bytes> parts) {
  Bytes out = {0xFF, 0xD8};
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(JpegHeaderRule, WalksSegmentsToTheFrameHeader) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<ValidatedSize> size;
  };
  const Bytes sof2 = segment(0xC2, sof_body(480, 640));
  // With the FF that opens sof2 this makes four FF bytes in a row before the code C2.
  Bytes fill = {0xFF, 0xFF, 0xFF};
  fill.insert(fill.end(), sof2.begin(), sof2.end());
  // D0 stands alone. A walk that took the next two bytes, FF C2, as its length would jump 65474
  // bytes and miss the frame.
  Bytes restart_then_sof = {0xFF, 0xD0};
  restart_then_sof.insert(restart_then_sof.end(), sof2.begin(), sof2.end());
  Bytes no_ff_marker = {0xC0, 0x00, 0x0B};  // the code is taken without a preceding FF
  const Bytes tail = sof_body(16, 32);
  no_ff_marker.insert(no_ff_marker.end(), tail.begin(), tail.end());
  // A length of 1 cannot even cover the length field. The table puts a good frame after it, so the
  // missing result shows that the walk ends here.
  Bytes zero_length = {0xFF, 0xE0, 0x00, 0x01, 0, 0, 0, 0};
  // The segment declares 42 bytes after its marker, but the cut leaves 18 of them.
  Bytes past_end = segment(0xE1, Bytes(40, 0));
  past_end.resize(20);
  // C4, C8 and CC lie among the frame codes without being frames. The C8 and CC bodies carry sizes
  // of their own, 1 x 1 and 2 x 2, so taking either for a frame shows up as a wrong size. The last
  // case is a well-formed 1 x 1 frame after FF D9 instead of FF D8, which leaves the opening
  // marker as the one reason to refuse it.
  std::vector<Case> cases = {
      {"DHT then SOF2", jpeg({segment(0xC4, Bytes(20, 0)), sof2}), ValidatedSize{640, 480}},
      {"fill bytes before a marker", jpeg({fill}), ValidatedSize{640, 480}},
      {"restart marker has no length", jpeg({restart_then_sof}), ValidatedSize{640, 480}},
      {"marker without FF", jpeg({no_ff_marker}), ValidatedSize{32, 16}},
      {"short SOF skipped", jpeg({segment(0xC0, Bytes(4, 0)), sof2}), ValidatedSize{640, 480}},
      {"C8 and CC are not frames", jpeg({segment(0xC8, sof_body(1, 1)), segment(0xCC, sof_body(2, 2)), sof2}),
       ValidatedSize{640, 480}},
      {"SOF15", jpeg({segment(0xCF, sof_body(3, 4))}), ValidatedSize{4, 3}},
      {"SOS does not stop the walk", jpeg({segment(0xDA, Bytes(10, 0)), sof2}), ValidatedSize{640, 480}},
      {"length below two", jpeg({zero_length, sof2}), std::nullopt},
      {"segment past the buffer", jpeg({past_end}), std::nullopt},
      {"only fill to the end", jpeg({Bytes(10, 0xFF)}), std::nullopt},
      {"too short", Bytes{0xFF, 0xD8, 0xFF, 0xC0, 0}, std::nullopt},
      {"not a JPEG", Bytes{0xFF, 0xD9, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1, 1, 1, 0x11, 0}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(jpeg_header_size(c.bytes), c.size) << c.name;
}

void put_le32(Bytes& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The RIFF size field stays zero, so the expected sizes hold without it. An odd chunk gets a
// padding byte that its own size does not count: three ICCP bytes are declared as 3 but take up 4.
Bytes riff(std::initializer_list<std::pair<const char*, Bytes>> chunks) {
  Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'};
  for (const auto& [tag, data] : chunks) {
    out.insert(out.end(), tag, tag + 4);
    put_le32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    if (data.size() % 2 == 1) out.push_back(0);
  }
  return out;
}

TEST(WebpHeaderRule, ReadsEachImageChunkKind) {
  // VP8 frame header: 3 tag bytes, start code, 14-bit sizes with two scaling bits on top.
  const Bytes vp8 = {0, 0, 0, 0x9D, 0x01, 0x2A, 0x80, 0xC2, 0x38, 0x41};  // 640 | scale, 312 | scale
  // The width is zero and 0x0010 gives height 16. The rule reports the zero as read;
  // size_within_limits is what turns such a size down.
  const Bytes vp8_zero = {0, 0, 0, 0x9D, 0x01, 0x2A, 0x00, 0x00, 0x10, 0x00};
  Bytes vp8l = {0x2F};
  // Lossless files store each side less one in 14 bits, width lowest, so 99 and 49 stand for 100
  // and 50.
  put_le32(vp8l, (99u) | (49u << 14));  // 100 x 50
  // The extended header has four bytes before two 24-bit little-endian sides, each stored less
  // one: zeros mean 1 x 1, and 0x000437 = 1079 means 1080.
  const Bytes vp8x_one = {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const Bytes vp8x_big = {0, 0, 0, 0, 0xFF, 0xFF, 0x00, 0x37, 0x04, 0x00};  // 65536 x 1080
  struct Case {
    const char* name;
    Bytes bytes;
    std::optional<ValidatedSize> size;
  };
  // A chunk that is too short or has a bad start code is passed over, and the lossless chunk
  // behind it supplies the size.
  std::vector<Case> cases = {
      {"lossy, scaling bits dropped", riff({{"VP8 ", vp8}}), ValidatedSize{640, 312}},
      {"lossy width 0", riff({{"VP8 ", vp8_zero}}), ValidatedSize{0, 16}},
      {"lossless", riff({{"VP8L", vp8l}}), ValidatedSize{100, 50}},
      {"extended 1 x 1", riff({{"VP8X", vp8x_one}}), ValidatedSize{1, 1}},
      {"extended large", riff({{"VP8X", vp8x_big}}), ValidatedSize{65'536, 1080}},
      {"odd chunk padded, then lossless", riff({{"ICCP", Bytes(3, 7)}, {"VP8L", vp8l}}),
       ValidatedSize{100, 50}},
      {"bad VP8 start code skipped", riff({{"VP8 ", Bytes(10, 0)}, {"VP8L", vp8l}}), ValidatedSize{100, 50}},
      {"VP8L without signature byte", riff({{"VP8L", Bytes(5, 0)}}), std::nullopt},
      {"short VP8X", riff({{"VP8X", Bytes(9, 0)}, {"VP8L", vp8l}}), ValidatedSize{100, 50}},
      {"no image chunk", riff({{"EXIF", Bytes(8, 0)}}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(webp_header_size(c.bytes), c.size) << c.name;

  Bytes cut = riff({{"VP8L", vp8l}});
  // The whole file is 12 + 8 + 5 + 1 = 26 bytes; at 24 the chunk has four of its five declared
  // bytes.
  cut.resize(cut.size() - 2);  // padding and the last data byte: the chunk no longer fits
  EXPECT_FALSE(webp_header_size(cut));
  Bytes not_webp = riff({{"VP8L", vp8l}});
  not_webp[8] = 'X';
  EXPECT_FALSE(webp_header_size(not_webp));
  const Bytes whole = riff({{"VP8L", vp8l}});
  // The RIFF header and one chunk header take 12 + 8 = 20 bytes, so 19 is one short.
  EXPECT_FALSE(webp_header_size(std::span(whole).first(19)));
}

TEST(HeaderRules, PngRuleComesFirst) {
  // A PNG prefix followed by bytes that are not JPEG or WebP: the PNG rule's size wins.
  EXPECT_EQ(header_rule_size(png_prefix(3, 4)), (ValidatedSize{3, 4}));
  EXPECT_FALSE(header_rule_size(Bytes{}));
}

TEST(HeaderRules, RangeCheck) {
  struct Case {
    ValidatedSize size;
    bool ok;
  };
  // Two limits meet here: a side may reach 65535, and the area 100,000,000. 65535 x 1525 is
  // 99,940,875 and passes, while 65535 x 1526 is 100,006,410 and fails. The product of the largest
  // pair would come out as 1 in 32 bits.
  for (auto [size, ok] : {Case{{65'535, 1}, true}, Case{{65'536, 1}, false}, Case{{1, 65'536}, false},
                          Case{{10'000, 10'000}, true}, Case{{10'000, 10'001}, false}, Case{{0, 0}, false},
                          Case{{0, 5}, false}, Case{{1, 1}, true}, Case{{65'535, 1'525}, true},
                          Case{{65'535, 1'526}, false}, Case{{0xFFFFFFFF, 0xFFFFFFFF}, false}}) {
    EXPECT_EQ(size_within_limits(size), ok) << size.width << " x " << size.height;
  }
}

}  // namespace
}  // namespace velloquin::image_decode
