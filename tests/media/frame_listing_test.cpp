/*
 * Runs collect_extracted_frames on scratch folders of small PNGs and compares the returned
 * entries, the errors and what is left on disk. Frames are put in a folder named frames, and their
 * thumbnails are expected in the sibling folder thumbnails, under the names thumbnail_file_name
 * gives. The tests move from a good listing, through empty, absent and undecodable input, to a
 * symbolic link standing where one of the two folders should be. Each test builds its own
 * ScratchFolder, so none depends on files another has left.
 */
#include "media/frame_listing.hpp"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "image_encode/png_encoder.hpp"
#include "support/test_images.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using image_decode::ColorType;

// Returns void because ASSERT_TRUE may only be used in a void function. A failed write leaves just
// this helper; the calling test records the failure and carries on.
void write_frame(const fs::path& path, std::uint32_t w, std::uint32_t h) {
  ASSERT_TRUE(image_encode::write_png_file(path, image_decode::make_decoded_image(w, h, ColorType::rgb8))
                  .has_value());
}

TEST(FrameListing, ListsFramesInNaturalOrderWithThumbnails) {
  test_images::ScratchFolder dir;
  const fs::path frames = dir / "frames";
  fs::create_directories(frames);
  // Written in the order 10, 2, 9, so the expected 2, 9, 10 cannot come from creation order. The
  // .PNG name must still count as a frame, while notes.txt must be left out, which makes three
  // entries.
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
    // The thumbnail is numbered by position in the listing, not by the number in the frame's name:
    // frame_000009.png is at position 1 and so gets thumb_000001.png.
    EXPECT_EQ(f.thumbnail_path, dir / "thumbnails" / thumbnail_file_name(i));
    EXPECT_TRUE(fs::is_regular_file(f.thumbnail_path));
  }
  // Only this frame is 64 by 32, so a size taken from a neighbouring entry would show.
  EXPECT_EQ((*listed)[1].width, 64u);
  EXPECT_EQ((*listed)[1].height, 32u);
  EXPECT_EQ(thumbnail_file_name(2), "thumb_000002.png");
}

TEST(FrameListing, EmptyFolderAndFailures) {
  test_images::ScratchFolder dir;
  fs::create_directories(dir / "frames");
  // A folder with no frames is a success with an empty list, and the thumbnails folder is made all
  // the same.
  auto empty = collect_extracted_frames(dir / "frames");
  ASSERT_TRUE(empty.has_value());
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fs::is_directory(dir / "thumbnails"));

  auto missing = collect_extracted_frames(dir / "nowhere" / "frames");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "A filesystem operation failed.");

  // One undecodable frame between two good ones fails the whole call. The thumbnail already made
  // for f1 at position 0 stays on disk, and f3 at position 2 never gets one.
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

// A folder of the user's 30 pictures, linked in place of the thumbnails or of the frames: the listing
// refuses the folder it cannot use, and neither writes, lists nor removes anything through the link.
TEST(FrameListing, NothingIsListedWrittenOrRemovedThroughALinkedFolder) {
  for (const char* linked : {"thumbnails", "frames"}) {
    SCOPED_TRACE(linked);
    test_images::ScratchFolder dir;
    const fs::path pictures = dir / "pictures";
    fs::create_directories(pictures);
    std::map<std::string, test_images::Bytes> before;
    for (int i = 0; i < 30; ++i) {
      // Named as the listing names its thumbnails, and as frames it would list.
      const fs::path picture = pictures / thumbnail_file_name(static_cast<std::size_t>(i));
      // The widths run from 4 to 33, so no two pictures have the same bytes and a swap between
      // them would show in the comparison.
      write_frame(picture, 4 + i, 4);
      before[picture.filename().string()] = test_images::read_bytes(picture);
    }
    const fs::path workspace = dir / "workspace";
    fs::create_directories(workspace / "frames");
    for (int i = 0; i < 3; ++i) write_frame(workspace / "frames" / ("f" + std::to_string(i) + ".png"), 8, 8);
    // Clears the way for the link, which cannot be made over an existing entry. For frames this
    // drops the three real images; for thumbnails there is nothing yet, and remove_all accepts
    // that.
    fs::remove_all(workspace / linked);
    fs::create_directory_symlink(pictures, workspace / linked);
    // A thumbnail made earlier for another file at position 0 must be removed by the listing, never
    // a picture through the link.
    PreparedFrames prepared(1);
    prepared[0] = PreparedFrame{
        .frame =
            ListedFrame{.index = 0, .path = dir / "other.png", .thumbnail_path = {}, .width = 8, .height = 8},
        .file = {}};

    auto listed = collect_extracted_frames(workspace / "frames", prepared);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error(), app_error_with_detail(ErrorCode::internal, "A filesystem operation failed.",
                                                    "Not a directory (os error 20)"));
    std::map<std::string, test_images::Bytes> after;
    for (const auto& entry : fs::directory_iterator(pictures)) {
      after[entry.path().filename().string()] = test_images::read_bytes(entry.path());
    }
    // Comparing whole maps of name to bytes catches a picture that was added, removed or
    // rewritten.
    EXPECT_EQ(after, before);
    // The pictures use the numbers 0 to 29, so 30 is the first free name. When thumbnails is the
    // link, this path leads into the pictures folder.
    EXPECT_FALSE(fs::exists(workspace / "thumbnails" / "thumb_000030.png"));
  }
}

}  // namespace
}  // namespace velloquin::media
