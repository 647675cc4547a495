#include "media/frame_listing.hpp"

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_encode/png_encoder.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using image_decode::ColorType;

void write_frame(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  ASSERT_TRUE(image_encode::write_png_file(path, image_decode::make_decoded_image(w, h, ColorType::rgb8))
                  .has_value());
}

TEST(FrameListing, ListsFramesInNaturalOrderWithThumbnails) {
  test_images::ScratchFolder dir;
  const fs::path frames = dir / "frames";
  fs::create_directories(frames);
  write_frame(frames / "frame_000010.png", 120, 90);
  write_frame(frames / "frame_000002.PNG", 120, 90);
  write_frame(frames / "frame_000009.png", 64, 32);
  test_images::write_bytes(frames / "notes.txt", {'h', 'i'});

  auto listed = collect_extracted_frames(frames);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  const std::vector<std::string> names = {"frame_000002.PNG", "frame_000009.png", "frame_000010.png"};
  for (std::size_t i = 0; i < 3; ++i) {
    const ListedFrame& f = (*listed)[i];
    EXPECT_EQ(f.index, i);
    EXPECT_EQ(f.path, frames / names[i]);
    EXPECT_EQ(f.thumbnail_path, dir / "thumbnails" / thumbnail_file_name(i));
    EXPECT_TRUE(fs::is_regular_file(f.thumbnail_path));
  }
  EXPECT_EQ((*listed)[1].width, 64u);
  EXPECT_EQ((*listed)[1].height, 32u);
  EXPECT_EQ(thumbnail_file_name(2), "thumb_000002.png");
}

TEST(FrameListing, EmptyFolderAndFailures) {
  test_images::ScratchFolder dir;
  fs::create_directories(dir / "frames");
  auto empty = collect_extracted_frames(dir / "frames");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(dir / "thumbnails"));

  auto missing = collect_extracted_frames(dir / "nowhere" / "frames");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "A filesystem operation failed.");

  write_frame(dir / "frames" / "f1.png", 10, 10);
  test_images::write_bytes(dir / "frames" / "f2.png", {1, 2, 3});
  write_frame(dir / "frames" / "f3.png", 10, 10);
  auto corrupt = collect_extracted_frames(dir / "frames");
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_EQ(corrupt.error().code, ErrorCode::unsupported_media);
  EXPECT_EQ(corrupt.error().message, "An image could not be decoded.");
  EXPECT_TRUE(fs::exists(dir / "thumbnails" / "thumb_000000.png"));
  EXPECT_FALSE(fs::exists(dir / "thumbnails" / "thumb_000002.png"));
}

}  // namespace
}  // namespace velloquin::media
