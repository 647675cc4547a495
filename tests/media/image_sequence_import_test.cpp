/*
 * Checks how import_image_sequence treats symbolic links on its two sides: links inside the
 * workspace it writes to must make it fail, while links among the images it reads are followed.
 * The first test plants one link per case, runs an import of a single image, and then inspects the
 * folder the link leads to. The second imports the same picture through a link and directly, and
 * compares the two frames.
 */
#include "media/image_sequence_import.hpp"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;

// The workspace's folders, or their files, put in place by someone else as links to the user's
// folder: the import fails, and writes nothing there.
TEST(ImageSequenceImport, WritesNothingThroughALinkInTheWorkspace) {
  // The plant function sets up one kind of link; message and detail are what the import must then
  // report.
  struct Case {
    const char* what;
    std::function<void(const fs::path& workspace, const fs::path& outside)> plant;
    const char* message;
    const char* detail;
  };
  // The details tell the two kinds apart. A link in place of a folder gives error 20, not a
  // directory; a link in place of a file gives error 40, the system's answer when a link may not
  // be followed. The message for a file also says whether the frame or the thumbnail failed.
  const Case cases[] = {
      {"linked frames folder",
       [](const fs::path& w, const fs::path& o) { fs::create_directory_symlink(o, w / "frames"); },
       "A filesystem operation failed.", "Not a directory (os error 20)"},
      {"linked thumbnails folder",
       [](const fs::path& w, const fs::path& o) { fs::create_directory_symlink(o, w / "thumbnails"); },
       "A filesystem operation failed.", "Not a directory (os error 20)"},
      {"linked frame file",
       [](const fs::path& w, const fs::path& o) {
         // The folder itself is real here, so the import gets past it and meets the link only at
         // the file. A single image has position 0, hence the number 000000 in the link's name.
         fs::create_directory(w / "frames");
         fs::create_symlink(o / "frame_000000.png", w / "frames" / "frame_000000.png");
       },
       "An image could not be copied into the workspace.", "Too many levels of symbolic links (os error 40)"},
      {"linked thumbnail file",
       [](const fs::path& w, const fs::path& o) {
         fs::create_directory(w / "thumbnails");
         fs::create_symlink(o / "thumb_000000.png", w / "thumbnails" / "thumb_000000.png");
       },
       "An image thumbnail could not be created.", "Too many levels of symbolic links (os error 40)"},
  };
  for (const Case& c : cases) {
    testing::ScratchFolder scratch;
    const fs::path workspace = scratch.path() / "workspace";
    const fs::path outside = scratch.path() / "mine";
    const fs::path image = scratch.path() / "in.png";
    fs::create_directories(workspace);
    fs::create_directories(outside);
    ASSERT_TRUE(image_encode::write_png_file(
                    image, image_decode::make_decoded_image(4, 4, image_decode::ColorType::rgba8))
                    .has_value());
    // Two of the names are those the import would write for its one image, so a write through a
    // linked folder would replace their text. The third shows whether unrelated files are left
    // alone.
    for (const char* name : {"frame_000000.png", "thumb_000000.png", "keep.txt"}) {
      testing::write_text(outside / name, "the user's own");
    }
    // Planted once the outside files exist, so every link leads to something real that could be
    // damaged.
    c.plant(workspace, outside);

    auto imported = import_image_sequence(workspace, {image}, std::nullopt);
    ASSERT_FALSE(imported.has_value()) << c.what;
    EXPECT_EQ(imported.error().message, c.message) << c.what;
    EXPECT_EQ(imported.error().detail, c.detail) << c.what;
    // The count catches files added or removed, and the text of each catches files overwritten;
    // neither check would be enough alone.
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(outside)) {
      ++entries;
      EXPECT_EQ(testing::read_text(entry.path()), "the user's own") << c.what << " " << entry.path();
    }
    EXPECT_EQ(entries, 3u) << c.what;
  }
}

// The user's own images are read through their links, as any program reads a file it is given: a linked
// image imports as the image it names.
TEST(ImageSequenceImport, ReadsTheUsersImagesThroughTheirLinks) {
  testing::ScratchFolder scratch;
  const fs::path workspace = scratch.path() / "workspace";
  fs::create_directories(workspace);
  const fs::path real = scratch.path() / "real.png";
  ASSERT_TRUE(image_encode::write_png_file(
                  real, image_decode::make_decoded_image(5, 3, image_decode::ColorType::rgba8))
                  .has_value());
  fs::create_symlink(real, scratch.path() / "linked.png");
  // Both paths name the same picture, yet two frames are expected: repeated images are not merged.
  auto imported = import_image_sequence(workspace, {scratch.path() / "linked.png", real}, std::nullopt);
  ASSERT_TRUE(imported.has_value()) << imported.error().message << ": "
                                    << imported.error().detail.value_or("");
  ASSERT_EQ(imported->frames.size(), 2u);
  // Width and height differ, so exchanging them would show.
  EXPECT_EQ(imported->frames[0].width, 5u);
  EXPECT_EQ(imported->frames[0].height, 3u);
  // Equal bytes in both frames show that the link led to the picture it names.
  EXPECT_EQ(testing::read_text(imported->frames[0].path), testing::read_text(imported->frames[1].path));
}

}  // namespace
}  // namespace velloquin::media
