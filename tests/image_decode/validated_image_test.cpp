/*
 * Feeds valid, damaged and oversized images to the validating decoder and checks the size, the
 * pixel format or the exact error that comes back. Test bytes are built in memory, then either
 * passed straight to the in-memory functions or written to a scratch folder and read by path. On
 * both routes there is a call that only establishes the size and one that decodes the whole image,
 * and several tests compare the two. Errors must carry the caller's code and message, with the
 * specific cause in the detail text, which expect_detail checks in one place. Tests share
 * constants and helpers but no mutable state, so they can run in any order.
 */
#include "image_decode/validated_image.hpp"

#include <filesystem>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "image_encode/png_encoder.hpp"
#include "support/test_images.hpp"

namespace velloquin::image_decode {
namespace {

using test_images::Bytes;
using test_images::ScratchFolder;

// Passed to the decoder and expected back unchanged in its errors; the cause of a failure shows
// only in the detail.
constexpr ErrorCode kCode = ErrorCode::export_failed;
constexpr std::string_view kMessage = "Could not decode frame 3.";
constexpr std::string_view kNoSignatureDetail =
    "The image bytes do not begin with the signature of a supported image format (PNG, JPEG or WebP).";

// Builds the full text of the range error, so a change to either limit or to the wording must be
// repeated here. The 64-bit parameters take any header value without narrowing.
std::string range(std::uint64_t w, std::uint64_t h) {
  return "The encoded image header requests " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels; Velloquin permits at most 65535 per dimension and 100000000 total pixels.";
}

// A 4 x 3 image without alpha. The test of the caller's check relies on the width of 4.
Bytes small_png() {
  auto png = image_encode::encode_png(make_decoded_image(4, 3, ColorType::rgb8));
  EXPECT_TRUE(png.has_value());
  return *png;
}

// Inserts `count` APP1 segments of maximal length after the SOI marker.
Bytes with_leading_app_segments(const Bytes& jpeg, int count) {
  Bytes out(jpeg.begin(), jpeg.begin() + 2);
  for (int i = 0; i < count; ++i) {
    // The length field 0xFFFF counts its own two bytes but not the marker, so 65,533 payload bytes
    // follow and one segment adds 65,537 bytes to the file.
    out.insert(out.end(), {0xFF, 0xE1, 0xFF, 0xFF});
    out.insert(out.end(), 65'533, 0x00);
  }
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// Makes the WebP's "VP8 " chunk `extra` bytes longer; libwebp ignores bytes after the last
// partition, so the file stays decodable while its image chunk no longer ends early.
Bytes with_padded_vp8_chunk(const Bytes& webp, std::uint32_t extra) {
  Bytes out = webp;
  // Chunks start after the 12 bytes of RIFF, file size and WEBP. The condition keeps the 8-byte
  // chunk header inside the buffer before it is read.
  for (std::size_t c = 12; c + 8 <= out.size();) {
    // Chunk sizes are little-endian. The top byte is widened to unsigned first because shifting it
    // by 24 as an int could reach the sign bit.
    std::uint32_t size =
        out[c + 4] | (out[c + 5] << 8) | (out[c + 6] << 16) | (std::uint32_t{out[c + 7]} << 24);
    // The trailing space is part of the chunk name, so VP8L and VP8X chunks are stepped over.
    if (std::memcmp(&out[c], "VP8 ", 4) == 0) {
      const std::uint32_t grown = size + extra;
      for (int i = 0; i < 4; ++i) out[c + 4 + i] = static_cast<std::uint8_t>(grown >> (8 * i));
      // The zeros go at the end of the chunk's data, before its padding byte if it has one. An
      // even `extra` leaves the parity of the size alone, so the existing padding stays right; the
      // callers add 3 << 20.
      out.insert(out.begin() + static_cast<std::ptrdiff_t>(c + 8 + size), extra, 0);
      break;
    }
    // A chunk of odd size is followed by one padding byte that its size leaves out: size 5
    // advances 8 + 5 + 1 = 14 bytes.
    c += 8 + size + (size & 1);
  }
  // The RIFF size covers all that follows its own field, hence the 8 bytes less. It must be
  // written after the insertion, when the total is final.
  const auto riff = static_cast<std::uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  return out;
}

// One failing input. The extension of `file` matters, since it names the format to decode as,
// while `name` only labels failures.
struct Hostile {
  const char* name;
  const char* file;
  Bytes bytes;
  std::string detail;  // exact, or a prefix when it ends with "..."
};

// Returns void because ASSERT_TRUE needs that. A failed assertion leaves only this helper, and the
// calling test goes on.
void expect_detail(const AppError& e, const std::string& detail, const char* name) {
  EXPECT_EQ(e.code, kCode) << name;
  EXPECT_EQ(e.message, kMessage) << name;
  ASSERT_TRUE(e.detail.has_value()) << name;
  // The three dots are cut off before comparing, which suits details that end in a decoder
  // library's own wording.
  if (detail.ends_with("...")) {
    EXPECT_TRUE(e.detail->starts_with(detail.substr(0, detail.size() - 3))) << name << ": " << *e.detail;
  } else {
    EXPECT_EQ(*e.detail, detail) << name;
  }
}

TEST(ValidatedImage, HostileFilesFailWithTheCallersCodeAndMessage) {
  ScratchFolder dir;
  const Bytes png = small_png();
  Bytes corrupt_png = png;
  // IEND fills the last 12 bytes and the IDAT checksum the 4 before them, so 20 from the end is
  // the first of the chunk's last four data bytes.
  corrupt_png[corrupt_png.size() - 20] ^= 0xFF;  // inside IDAT: its checksum no longer matches
  Bytes truncated_png = png;
  // The signature and IHDR take 33 bytes. A PNG with IDAT and IEND has at least 57, so this keeps
  // 36 or more: the header stays whole and the body is cut.
  truncated_png.resize(png.size() / 2 + 8);
  // The height ends with the 24th byte, so this is one byte short of a complete size.
  Bytes png_23(png.begin(), png.begin() + 23);

  const Bytes jpeg =
      test_images::jpeg_encode({.width = 16, .height = 16}, test_images::flat(16, 16, {200, 10, 10}));
  Bytes truncated_jpeg(jpeg.begin(), jpeg.begin() + static_cast<std::ptrdiff_t>(jpeg.size() * 2 / 3));
  // Garbage right after SOI reads as an SOF of 32 x 16 to our walk; libjpeg skips it and
  // finds the real 16 x 16 frame.
  Bytes disagreeing_jpeg(jpeg.begin(), jpeg.begin() + 2);
  // After the marker code 0xC0 come length 11, precision 8, height 16, width 32 and one three-byte
  // component. Height precedes width, which is why 0, 16, 0, 32 reads as 32 x 16.
  disagreeing_jpeg.insert(disagreeing_jpeg.end(), {0xC0, 0x00, 0x0B, 8, 0, 16, 0, 32, 1, 1, 0x11, 0});
  disagreeing_jpeg.insert(disagreeing_jpeg.end(), jpeg.begin() + 2, jpeg.end());

  const Bytes webp = test_images::webp_encode(test_images::flat(8, 8, {1, 2, 3}), 8, 8, false, false);
  Bytes corrupt_webp = webp;
  // The first partition's length (bits 5 to 23 of the frame tag) now runs past the chunk.
  corrupt_webp[20] |= 0xE0, corrupt_webp[21] = 0xFF, corrupt_webp[22] = 0xFF;
  const Bytes lossless = test_images::webp_encode(test_images::flat(8, 8, {1, 2, 3}), 8, 8, false, true);
  Bytes corrupt_lossless = lossless;
  // The lossless signature and packed size lie in bytes 20 to 24, so writing from 26 on spoils the
  // image data and leaves the size readable.
  for (std::size_t i = 26; i < corrupt_lossless.size(); ++i) corrupt_lossless[i] = 0xFF;
  // Width and height of a lossy frame end at byte 29, so 30 bytes hold a complete size and no
  // image data.
  Bytes truncated_webp(webp.begin(), webp.begin() + 30);

  // The range cases separate the two limits: 65536 x 1 breaks only the dimension limit, while
  // 10000 x 10001 is 100,010,000 pixels with both sides allowed. The 16-bit RGBA case sits exactly
  // on the pixel limit, yet at 8 bytes a pixel needs 800,000,000 bytes, so it gets past the range
  // check and meets the decoder's memory limit.
  std::vector<Hostile> cases = {
      {"PNG header 65536 x 1", "wide.png", test_images::png_header_only(65'536, 1), range(65'536, 1)},
      {"PNG header 20000 x 20000", "huge.png", test_images::png_header_only(20'000, 20'000),
       range(20'000, 20'000)},
      {"PNG header 0 x 0", "empty.png", test_images::png_header_only(0, 0), range(0, 0)},
      {"PNG header 10000 x 10001", "tall.png", test_images::png_header_only(10'000, 10'001),
       range(10'000, 10'001)},
      {"PNG shorter than 24 bytes", "short.png", png_23, "PNG decoding failed: ..."},
      {"empty file", "nothing.png", {}, "PNG decoding failed: ..."},
      {"PNG with a corrupt body", "corrupt.png", corrupt_png, "PNG decoding failed: ..."},
      {"truncated PNG", "truncated.png", truncated_png, "PNG decoding failed: ..."},
      {"16-bit RGBA beyond the allocation limit", "deep.png",
       test_images::png_header_only(10'000, 10'000, 6, 16),
       "PNG decoding failed: the image needs at least 800000000 bytes, above the decoder's limit of "
       "536870912 "
       "bytes"},
      {"PNG named jpg", "png.jpg", png, "JPEG decoding failed: Not a JPEG file: starts with 0x89 0x50"},
      {"truncated JPEG", "cut.jpg", truncated_jpeg, "JPEG decoding failed: ..."},
      {"JPEG header disagreeing with the decoder", "two-sizes.jpg", disagreeing_jpeg,
       "The decoded image dimensions did not match its validated header."},
      {"JPEG without any frame header", "bare.jpeg", Bytes{0xFF, 0xD8, 0xFF, 0xD9, 0, 0},
       "JPEG decoding failed: ..."},
      {"WebP with a corrupt body", "corrupt.webp", corrupt_webp, "WebP decoding failed: ..."},
      {"lossless WebP with a corrupt body", "corrupt-lossless.webp", corrupt_lossless,
       "WebP decoding failed: ..."},
      {"truncated WebP", "cut.webp", truncated_webp, "WebP decoding failed: ..."},
      {"unknown extension", "image.gif", Bytes{'G', 'I', 'F', '8', '9', 'a'},
       "The file extension does not name a supported image format (PNG, JPEG or WebP)."},
  };
  for (const Hostile& c : cases) {
    const auto path = dir / c.file;
    test_images::write_bytes(path, c.bytes);
    Result<DecodedImage> decoded = decode_validated_image(path, kCode, kMessage);
    // Stops the test on an unexpected success, since the next line reads the error.
    ASSERT_FALSE(decoded.has_value()) << c.name;
    expect_detail(decoded.error(), c.detail, c.name);

    // The in-memory path gives the same answer, and so do the bytes alone wherever their signature
    // names the format that their file's name does. Bytes named by no format are judged by their
    // signature, which the GIF's is not.
    const std::optional<ImageFormat> named = format_from_extension(path);
    Result<DecodedImage> from_memory = decode_encoded_image(c.bytes, named, kCode, kMessage);
    ASSERT_FALSE(from_memory.has_value()) << c.name;
    // The GIF has no named format, so its two routes differ: by path the extension is refused,
    // from memory the signature is.
    EXPECT_EQ(from_memory.error().detail, named ? decoded.error().detail : std::string(kNoSignatureDetail))
        << c.name;
    // Leaves out inputs where dropping the name changes the outcome. The PNG named jpg would be
    // taken for a PNG, and the empty file has no signature at all.
    if (named && format_from_signature(c.bytes) == named) {
      Result<DecodedImage> unnamed = decode_encoded_image(c.bytes, std::nullopt, kCode, kMessage);
      ASSERT_FALSE(unnamed.has_value()) << c.name;
      EXPECT_EQ(unnamed.error().detail, decoded.error().detail) << c.name;
    }
  }
}

TEST(ValidatedImage, BytesWithoutANameAreDecodedAsTheirSignatureSays) {
  struct Real {
    const char* name;
    Bytes bytes;
    std::uint32_t width, height;
  };
  const std::vector<Real> real = {
      {"PNG",
       test_images::spng_encode({.width = 5, .height = 3, .color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA},
                                test_images::flat(5, 3, {1, 2, 3, 4})),
       5, 3},
      {"JPEG", test_images::jpeg_encode({.width = 7, .height = 5}, test_images::flat(7, 5, {200, 10, 10})), 7,
       5},
      {"progressive JPEG",
       test_images::jpeg_encode({.width = 9, .height = 2, .progressive = true},
                                test_images::flat(9, 2, {9, 9, 9})),
       9, 2},
      {"lossy WebP", test_images::webp_encode(test_images::flat(9, 4, {1, 2, 3}), 9, 4, false, false), 9, 4},
      {"lossless WebP with alpha",
       test_images::webp_encode(test_images::flat(6, 2, {1, 2, 3, 4}), 6, 2, true, true), 6, 2},
  };
  for (const Real& c : real) {
    auto size = validate_encoded_image(c.bytes, std::nullopt, kCode, kMessage);
    ASSERT_TRUE(size.has_value()) << c.name << ": " << *size.error().detail;
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(*size, (ValidatedSize{c.width, c.height})) << c.name;
    auto decoded = decode_encoded_image(c.bytes, std::nullopt, kCode, kMessage);
    ASSERT_TRUE(decoded.has_value()) << c.name << ": " << *decoded.error().detail;
    EXPECT_EQ(decoded->width, c.width) << c.name;
    EXPECT_EQ(decoded->height, c.height) << c.name;
  }

  const Bytes png = real[0].bytes;
  // Near misses of each supported signature, among them 7 of PNG's 8 bytes, a RIFF file that is
  // not WebP, and a PNG shifted by one byte, which shows that the signature is not searched for
  // further in.
  const std::vector<std::pair<const char*, Bytes>> garbage = {
      {"nothing", {}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}},
      {"GIF", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}},
      {"PNG signature cut short", Bytes(png.begin(), png.begin() + 7)},
      {"start of image without a marker after it", Bytes{0xFF, 0xD8, 0x00, 0x10}},
      {"RIFF of another kind", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}},
      {"a PNG a byte late",
       [&] {
         Bytes late{0};
         late.insert(late.end(), png.begin(), png.end());
         return late;
       }()},
  };
  for (const auto& [name, bytes] : garbage) {
    auto size = validate_encoded_image(bytes, std::nullopt, kCode, kMessage);
    ASSERT_FALSE(size.has_value()) << name;
    expect_detail(size.error(), std::string(kNoSignatureDetail), name);
    auto decoded = decode_encoded_image(bytes, std::nullopt, kCode, kMessage);
    ASSERT_FALSE(decoded.has_value()) << name;
    expect_detail(decoded.error(), std::string(kNoSignatureDetail), name);
  }
}

TEST(ValidatedImage, SizeLimitsAtTheirEdges) {
  ScratchFolder dir;
  struct Case {
    std::uint32_t w, h;
  };
  // 10,000 x 10,000 is exactly 100,000,000 pixels, so both limits are shown to be inclusive. The
  // files hold no pixel data, so only the header read can succeed on them.
  for (auto [w, h] : {Case{65'535, 1}, Case{10'000, 10'000}, Case{1, 65'535}}) {
    const auto path = dir / "edge.png";
    test_images::write_bytes(path, test_images::png_header_only(w, h));
    auto size = open_validated_image(path, kCode, kMessage);
    ASSERT_TRUE(size.has_value()) << w << " x " << h << ": " << *size.error().detail;
    EXPECT_EQ(*size, (ValidatedSize{w, h}));
  }
}

TEST(ValidatedImage, FileSizeLimitIsInclusive) {
  ScratchFolder dir;
  const auto at_limit = dir / "at-limit.png";
  const auto over = dir / "over.png";
  // resize_file needs an existing file, so both are created empty first.
  test_images::write_bytes(at_limit, {});
  test_images::write_bytes(over, {});
  // Sparse files: the size check reads only the metadata.
  std::filesystem::resize_file(at_limit, 536'870'912);
  std::filesystem::resize_file(over, 536'870'913);

  auto passed = open_validated_image(at_limit, kCode, kMessage);
  ASSERT_FALSE(passed.has_value());  // all zeros: the size check passes, the header read fails
  EXPECT_TRUE(passed.error().detail->starts_with("PNG decoding failed: ")) << *passed.error().detail;

  auto refused = open_validated_image(over, kCode, kMessage);
  ASSERT_FALSE(refused.has_value());
  expect_detail(refused.error(),
                "The encoded image is 536870913 bytes; Velloquin permits at most 536870912 bytes per image.",
                "over");
}

TEST(ValidatedImage, OperatingSystemFailuresCarryItsText) {
  ScratchFolder dir;
  auto missing = decode_validated_image(dir / "missing.png", kCode, kMessage);
  ASSERT_FALSE(missing.has_value());
  expect_detail(missing.error(), "No such file or directory (os error 2)", "missing");

  // The .png name gives the folder a supported extension, so the refusal comes from what it is and
  // not from its name.
  std::filesystem::create_directory(dir / "folder.png");
  auto folder = open_validated_image(dir / "folder.png", kCode, kMessage);
  ASSERT_FALSE(folder.has_value());
  expect_detail(folder.error(), "Is a directory (os error 21)", "folder");
}

TEST(ValidatedImage, OnlyARegularFileIsReadAndALastLinkOnlyWhenAsked) {
  ScratchFolder dir;
  const auto real = dir / "real.png";
  test_images::write_bytes(real, small_png());
  // A pipe without a writer would block an ordinary open or read for ever.
  ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
  std::filesystem::create_symlink(real, dir / "link.png");
  // The error of the header read alone, and of a whole decode.
  const auto refusals = [](const std::filesystem::path& path) {
    // A call that succeeds adds nothing, so a size of 2 at the callers proves that both the header
    // read and the whole decode refused the path.
    std::vector<AppError> out;
    if (auto size = open_validated_image(path, kCode, kMessage); !size) out.push_back(size.error());
    if (auto image = decode_validated_image(path, kCode, kMessage); !image) out.push_back(image.error());
    return out;
  };
  const auto pipe = refusals(dir / "pipe.png");
  ASSERT_EQ(pipe.size(), 2u);
  for (const AppError& e : pipe) expect_detail(e, "The image path does not name a regular file.", "pipe");
  const auto link = refusals(dir / "link.png");
  ASSERT_EQ(link.size(), 2u);
  // Error 40 is ELOOP. No loop exists here: a single link as the last part of the path is enough
  // when links are not followed.
  for (const AppError& e : link) expect_detail(e, "Too many levels of symbolic links (os error 40)", "link");

  // A file of the user's own is read through its link; a pipe stays refused either way.
  auto size = open_validated_image(dir / "link.png", kCode, kMessage, {}, ImageLinks::follow);
  ASSERT_TRUE(size.has_value()) << size.error().detail.value_or("");
  EXPECT_EQ(*size, *open_validated_image(real, kCode, kMessage));
  auto image = decode_validated_image(dir / "link.png", kCode, kMessage, {}, {}, ImageLinks::follow);
  ASSERT_TRUE(image.has_value()) << image.error().detail.value_or("");
  EXPECT_EQ(image->width, size->width);
  auto piped = open_validated_image(dir / "pipe.png", kCode, kMessage, {}, ImageLinks::follow);
  ASSERT_FALSE(piped.has_value());
  expect_detail(piped.error(), "The image path does not name a regular file.", "pipe followed");
}

TEST(ValidatedImage, TheCallersCheckSeesTheFileThatWasOpened) {
  ScratchFolder dir;
  const auto path = dir / "frame.png";
  test_images::write_bytes(path, small_png());
  std::filesystem::path seen;
  const AppError refusal = new_app_error(ErrorCode::unsafe_path, "Not here.");
  auto refused =
      decode_validated_image(path, kCode, kMessage, [&](const platform::OpenedFile& opened) -> Status {
        // Recorded before refusing, so the later comparison also proves that the check ran;
        // otherwise `seen` would still be empty.
        seen = opened.location;
        EXPECT_EQ(opened.status.kind, platform::FileKind::regular);
        return fail(refusal);
      });
  ASSERT_FALSE(refused.has_value());
  // The check's own error comes back whole, with its code and message in place of kCode and
  // kMessage.
  EXPECT_EQ(refused.error(), refusal);
  EXPECT_EQ(seen, std::filesystem::canonical(path));
  auto accepted =
      decode_validated_image(path, kCode, kMessage, [](const platform::OpenedFile&) -> Status { return {}; });
  ASSERT_TRUE(accepted.has_value());
  EXPECT_EQ(accepted->width, 4u);
}

TEST(ValidatedImage, FrameHeaderBeyondTheFirstMebibyteIsReadByTheDecoder) {
  ScratchFolder dir;
  const Bytes jpeg =
      test_images::jpeg_encode({.width = 24, .height = 10}, test_images::flat(24, 10, {9, 9, 9}));
  // 17 segments of 65,537 bytes make 1,114,129 bytes, against 1,048,576 in a mebibyte.
  const Bytes padded = with_leading_app_segments(jpeg, 17);  // about 1.06 MiB before the frame header
  ASSERT_GT(padded.size(), kHeaderReadBytes);
  // Shows that the first read alone cannot give the size, so the 24 x 10 below must have come from
  // further into the file.
  EXPECT_FALSE(jpeg_header_size(std::span(padded).first(kHeaderReadBytes)));
  const auto path = dir / "exif-heavy.jpg";
  test_images::write_bytes(path, padded);
  auto size = open_validated_image(path, kCode, kMessage);
  ASSERT_TRUE(size.has_value()) << *size.error().detail;
  EXPECT_EQ(*size, (ValidatedSize{24, 10}));
  auto decoded = decode_validated_image(path, kCode, kMessage);
  ASSERT_TRUE(decoded.has_value()) << *decoded.error().detail;
  EXPECT_EQ(decoded->color, ColorType::rgb8);
}

TEST(ValidatedImage, LargeLossyWebpIsSizedByTheDecoderUnlessExtended) {
  ScratchFolder dir;
  const Bytes simple = with_padded_vp8_chunk(
      test_images::webp_encode(test_images::flat(30, 20, {50, 60, 70}), 30, 20, false, false), 3 << 20);
  // The alpha of 128 calls for the extended format, whose leading VP8X chunk states the canvas
  // size.
  const Bytes extended = with_padded_vp8_chunk(
      test_images::webp_encode(test_images::flat(30, 20, {50, 60, 70, 128}), 30, 20, true, false), 3 << 20);
  ASSERT_GT(simple.size(), std::size_t{3} << 20);
  // The simple file has its size only in the VP8 chunk, which now runs far past the first read,
  // and none is reported. The extended one is still sized from the same number of bytes.
  EXPECT_FALSE(webp_header_size(std::span(simple).first(kHeaderReadBytes)));
  EXPECT_EQ(webp_header_size(std::span(extended).first(kHeaderReadBytes)), (ValidatedSize{30, 20}));
  for (const auto& [name, bytes] : {std::pair{"simple.webp", simple}, std::pair{"extended.webp", extended}}) {
    const auto path = dir / name;
    test_images::write_bytes(path, bytes);
    auto decoded = decode_validated_image(path, kCode, kMessage);
    ASSERT_TRUE(decoded.has_value()) << name << ": " << *decoded.error().detail;
    EXPECT_EQ(decoded->width, 30u);
    EXPECT_EQ(decoded->height, 20u);
  }
}

TEST(ValidatedImage, LossyWebpWithWidthZeroIsRefusedByTheRangeCheck) {
  Bytes webp = test_images::webp_encode(test_images::flat(8, 8, {1, 2, 3}), 8, 8, false, false);
  // Clear the 14-bit width of the VP8 frame header (chunk data starts at 20).
  webp[26] = 0;
  // The width's low 8 bits are in byte 26 and its high 6 in byte 27, whose top two bits are the
  // scale and are kept. The height is untouched, hence 0 x 8 in the expected text.
  webp[27] &= 0xC0;
  auto size = validate_encoded_image(webp, ImageFormat::webp, kCode, kMessage);
  ASSERT_FALSE(size.has_value());
  expect_detail(size.error(), range(0, 8), "width 0");
}

TEST(ValidatedImage, MemoryAllowanceIsTheCallers) {
  // 2000 x 2000 RGBA needs 16 MB; a decode allowed 8 MB refuses before decoding.
  auto png = image_encode::encode_png(make_decoded_image(2000, 2000, ColorType::rgba8));
  ASSERT_TRUE(png.has_value());
  auto refused = decode_encoded_image(*png, ImageFormat::png, kCode, kMessage, DecodeLimits{8'000'000});
  ASSERT_FALSE(refused.has_value());
  EXPECT_TRUE(refused.error().detail->starts_with("PNG decoding failed: the image needs at least"));
  // The same bytes decode under the default limits, so the refusal above came from the allowance
  // and not from the image.
  EXPECT_TRUE(decode_encoded_image(*png, ImageFormat::png, kCode, kMessage).has_value());
}

}  // namespace
}  // namespace velloquin::image_decode
