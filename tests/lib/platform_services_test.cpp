/*
 * These tests send image commands to a plugin app as JSON text and check the text that comes back.
 * A successful call answers "ok " followed by a result, and a refused one answers "err " followed
 * by a quoted message. Creating an image yields a resource id, which the tests cut from the reply
 * and pass to a second command to learn the size or the pixels. Images are encoded in memory, or
 * written to a scratch folder for the path test.
 */
#include "lib/platform_services.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/plugin_app.hpp"
#include "support/test_images.hpp"

namespace velloquin::lib {
namespace {

using test_images::Bytes;

// Builds the argument of image|from_bytes with the bytes as decimal numbers: 71 and 73 give
// {"bytes":[71,73]}, and no bytes give an empty array.
std::string byte_array(const Bytes& bytes) {
  std::string out = "{\"bytes\":[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i > 0) out += ',';
    out += std::to_string(bytes[i]);
  }
  return out + "]}";
}

// The test framework creates a new fixture for each test, so resources made in one test do not
// shift the ids in another.
class ApplicationImageDecoding : public ::testing::Test {
 protected:
  framework::testing::PluginApp app_{framework::web::portable_plugin_commands(application_image_decoding())};
};

TEST_F(ApplicationImageDecoding, ImageFromBytesReadsPngJpegAndWebpByTheirSignature) {
  struct Real {
    // The size field holds the complete expected reply of image|size, not just the numbers.
    const char* name;
    Bytes bytes;
    const char* size;
  };
  const std::vector<Real> cases = {
      {"PNG", test_images::spng_encode({.width = 5, .height = 3}, test_images::flat(5, 3, {1, 2, 3, 255})),
       R"(ok {"width":5,"height":3})"},
      {"JPEG", test_images::jpeg_encode({.width = 7, .height = 4}, test_images::flat(7, 4, {200, 10, 10})),
       R"(ok {"width":7,"height":4})"},
      {"WebP", test_images::webp_encode(test_images::flat(3, 6, {1, 2, 3, 4}), 3, 6, true, false),
       R"(ok {"width":3,"height":6})"},
  };
  // The PNG is the first image made in this app and has id 1, which the pixel check after the loop
  // relies on; moving another format to the front would break it.
  for (const Real& c : cases) {
    const std::string made = app_.call("image|from_bytes", byte_array(c.bytes));
    ASSERT_TRUE(made.starts_with("ok ")) << c.name << ": " << made;
    EXPECT_EQ(app_.call("image|size", "{\"rid\":" + made.substr(3) + "}"), c.size) << c.name;
  }
  // The pixels come out as 8-bit RGBA.
  EXPECT_EQ(app_.call("image|rgba", R"({"rid":1})").substr(0, 14), "ok [1,2,3,255,");
}

TEST_F(ApplicationImageDecoding, BytesOfNoKnownFormatAreRefusedForWhatTheyAre) {
  const Bytes png =
      test_images::spng_encode({.width = 2, .height = 2}, test_images::flat(2, 2, {1, 2, 3, 255}));
  // Forty bytes keep the 8-byte signature and the 25-byte header chunk but cut off what follows,
  // so the data is recognised as PNG and fails later, in decoding.
  Bytes truncated(png.begin(), png.begin() + 40);
  // The last row is 65536 pixels wide and one high. Its total is far below the pixel limit, so it
  // is the limit per dimension that refuses it.
  for (
      const auto& [bytes, reply] : std::initializer_list<std::pair<Bytes, std::string>>{
          {Bytes{'G', 'I', 'F', '8', '9', 'a'},
           R"(err "The image could not be read. The image bytes do not begin with the signature of a supported )"
           R"(image format (PNG, JPEG or WebP).")"},
          {Bytes{},
           R"(err "The image could not be read. The image bytes do not begin with the signature of a supported )"
           R"(image format (PNG, JPEG or WebP).")"},
          // A PNG by its signature fails as a PNG file would, with its decoder's own text.
          {truncated, R"(err "The image could not be read. PNG decoding failed: )"},
          // And within the same limits.
          {test_images::png_header_only(65'536, 1),
           R"(err "The image could not be read. The encoded image header requests 65536 x 1 pixels; Velloquin )"
           R"(permits at most 65535 per dimension and 100000000 total pixels.")"},
      }) {
    const std::string answer = app_.call("image|from_bytes", byte_array(bytes));
    // An expected reply that ends in a colon and a blank is treated as a beginning, because the
    // decoder's own words follow it; the other replies must match in full.
    if (reply.ends_with(": ")) {
      EXPECT_TRUE(answer.starts_with(reply)) << answer;
    } else {
      EXPECT_EQ(answer, reply);
    }
  }
}

// A file the interface names is the user's own: read through a link as through its own name.
TEST_F(ApplicationImageDecoding, ImageFromPathReadsAFileThroughItsLink) {
  test_images::ScratchFolder dir;
  test_images::write_bytes(
      dir / "real.png",
      test_images::spng_encode({.width = 3, .height = 2}, test_images::flat(3, 2, {9, 8, 7, 255})));
  std::filesystem::create_symlink(dir / "real.png", dir / "link.png");
  std::filesystem::create_directory(dir / "d");
  // This link lies in a subfolder and has a different name from its target, so neither a shared
  // folder nor a shared name can explain a successful read.
  std::filesystem::create_symlink(dir / "real.png", dir / "d" / "x.png");
  for (const char* name : {"real.png", "link.png", "d/x.png"}) {
    const std::string made = app_.call("image|from_path", "{\"path\":\"" + (dir / name).string() + "\"}");
    ASSERT_TRUE(made.starts_with("ok ")) << name << ": " << made;
    // The size 3 x 2 shows that the content of the target was decoded, whichever of the three
    // names was given.
    EXPECT_EQ(app_.call("image|size", "{\"rid\":" + made.substr(3) + "}"), R"(ok {"width":3,"height":2})")
        << name;
  }
}

}  // namespace
}  // namespace velloquin::lib
