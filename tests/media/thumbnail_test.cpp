/*
 * Checks the rule for a thumbnail's size on its own, then makes real thumbnails from PNG files in
 * a scratch folder and decodes one again. The maker takes a source path, an open folder handle, a
 * file name within that folder and an optional callback that ends the work by returning true.
 * Failures are checked by their error and, for a broken source or work given up, by the absence of
 * the thumbnail file.
 */
#include "media/thumbnail.hpp"

#include <gtest/gtest.h>

#include "image_decode/codec_types.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/test_images.hpp"

namespace velloquin::media {
namespace {

using image_decode::ColorType;

TEST(Thumbnail, SizeFitsTheBox) {
  struct Case {
    std::uint32_t w, h;
    ThumbnailSize size;
  };
  // The scale is the smaller of 240 / w and 180 / h, and it enlarges too: 100 x 50 grows by 2.4 to
  // 240 x 120. A side is at least 1, so 65535 x 1 gives 240 x 1 although the plain product is
  // about 0.004.
  for (const Case& c : {Case{1920, 1080, {240, 135}}, Case{1080, 1920, {101, 180}}, Case{100, 50, {240, 120}},
                        Case{120, 90, {240, 180}}, Case{65'535, 1, {240, 1}}, Case{1, 65'535, {1, 180}},
                        Case{240, 180, {240, 180}}, Case{1, 1, {180, 180}}, Case{3, 2, {240, 160}},
                        // Halves round away from zero: 5 * 240 / 480 = 2.5 gives 3.
                        Case{480, 5, {240, 3}}, Case{7, 5, {240, 171}}}) {
    EXPECT_EQ(thumbnail_size(c.w, c.h), c.size) << c.w << " x " << c.h;
  }
}

TEST(Thumbnail, KeepsTheColourTypeOfTheSource) {
  test_images::ScratchFolder dir;
  image_decode::DecodedImage grey = image_decode::make_decoded_image(480, 360, ColorType::grey16);
  // Neither 1000 nor 3000 is a multiple of 257, so a trip through 8 bits per sample would change
  // both values.
  for (std::size_t i = 0; i < grey.samples16.size(); ++i) grey.samples16[i] = (i % 480) < 240 ? 1000 : 3000;
  ASSERT_TRUE(image_encode::write_png_file(dir / "grey.png", grey).has_value());
  ASSERT_TRUE(make_thumbnail(dir / "grey.png", *platform::DirectoryHandle::open(dir.path()), "thumb.png")
                  .has_value());
  auto thumb = image_decode::decode_validated_image(dir / "thumb.png", ErrorCode::internal, "t");
  ASSERT_TRUE(thumb.has_value());
  EXPECT_EQ(thumb->color, ColorType::grey16);
  EXPECT_EQ(thumb->width, 240u);
  EXPECT_EQ(thumb->height, 180u);
  // Halving the width puts the step between the two greys at column 120, so columns 0 and 239 lie
  // well away from it and keep their exact values.
  EXPECT_EQ(thumb->samples16[0], 1000);
  EXPECT_EQ(thumb->samples16[239], 3000);
}

TEST(Thumbnail, Failures) {
  test_images::ScratchFolder dir;
  test_images::write_bytes(dir / "broken.png", {0x89, 'P', 'N', 'G'});
  const auto folder = platform::DirectoryHandle::open(dir.path());
  ASSERT_TRUE(folder.has_value());
  auto broken = make_thumbnail(dir / "broken.png", *folder, "t.png");
  ASSERT_FALSE(broken.has_value());
  EXPECT_EQ(broken.error().code, ErrorCode::unsupported_media);
  EXPECT_EQ(broken.error().message, "An image could not be decoded.");
  EXPECT_FALSE(std::filesystem::exists(dir / "t.png"));

  ASSERT_TRUE(
      image_encode::write_png_file(dir / "ok.png", image_decode::make_decoded_image(2, 2, ColorType::rgb8))
          .has_value());
  // The source decodes, so this failure comes from the writing: the scratch folder has no
  // subfolder of that name.
  auto unwritable = make_thumbnail(dir / "ok.png", *folder, "missing/t.png");
  ASSERT_FALSE(unwritable.has_value());
  EXPECT_EQ(unwritable.error(),
            app_error_with_detail(ErrorCode::internal, "A thumbnail could not be created.",
                                  "No such file or directory (os error 2)"));
}

// Work that nobody waits for any more is given up between bands of rows, in the decode and in the
// reduction alike, and leaves no thumbnail.
TEST(Thumbnail, WorkGivenUpEndsBetweenBandsOfRowsAndLeavesNothing) {
  test_images::ScratchFolder dir;
  image_decode::DecodedImage image = image_decode::make_decoded_image(1200, 2000, ColorType::rgb8);
  for (std::size_t i = 0; i < image.samples8.size(); ++i)
    image.samples8[i] = static_cast<std::uint8_t>(i * 7 / 5);
  ASSERT_TRUE(image_encode::write_png_file(dir / "frame.png", image).has_value());
  auto folder = platform::DirectoryHandle::open(dir.path());
  ASSERT_TRUE(folder.has_value());
  // A full run counts the questions first, so that the loop below can stop at the first, the tenth
  // and the very last one.
  std::size_t asked = 0;
  ASSERT_TRUE(make_thumbnail(dir / "frame.png", *folder, "whole.png", [&] {
                ++asked;
                return false;
              }).has_value());
  // A band is a few rows: the decode's 2,000 rows and the thumbnail's 180 make dozens.
  EXPECT_GT(asked, 40u);
  for (const std::size_t at : {std::size_t{1}, std::size_t{10}, asked}) {
    SCOPED_TRACE(at);
    std::size_t n = 0;
    auto given_up = make_thumbnail(dir / "frame.png", *folder, "thumb.png", [&] { return ++n >= at; });
    ASSERT_FALSE(given_up.has_value());
    // Giving up shares its code and message with a broken source; the detail tells them apart.
    EXPECT_EQ(given_up.error(),
              app_error_with_detail(ErrorCode::unsupported_media, "An image could not be decoded.",
                                    std::string(image_decode::kDecodeGivenUpDetail)));
    EXPECT_LE(n, at + 1) << "the work went on after it was given up";
    EXPECT_FALSE(std::filesystem::exists(dir / "thumb.png"));
  }
}

}  // namespace
}  // namespace velloquin::media
