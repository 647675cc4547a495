/*
 * Imports small images with import_sources and follows them to the result: the order of the
 * frames, their pixels, their thumbnails and the workspace that holds them. The fixture writes
 * source images into one scratch folder and lists the workspaces found under the cache home, so a
 * test can tell whether an import left one behind. Successful imports are checked by decoding both
 * the source and the written frame and comparing samples. Failed and cancelled ones must leave no
 * workspace at all.
 */
#include "media/import_sources.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_images.hpp"
#include "image_decode/validated_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "media/thumbnail.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using image_decode::ColorType;
using image_decode::DecodedImage;

// A failed decode is recorded and gives back an empty image, so the caller goes on and its own
// comparisons fail too, without a crash on a missing value.
DecodedImage decode(const fs::path& path) {
  auto image = image_decode::decode_validated_image(path, ErrorCode::internal, "test");
  EXPECT_TRUE(image.has_value()) << path << (image ? "" : *image.error().detail);
  return image ? std::move(*image) : DecodedImage{};
}

// A picture with some structure, so that a wrong row or channel shows.
DecodedImage pattern(std::uint32_t w, std::uint32_t h, ColorType color) {
  DecodedImage image = image_decode::make_decoded_image(w, h, color);
  // Narrowing to eight bits keeps the remainder modulo 256: sample 37 is 259 + 2 = 261, stored as
  // 5. The added i / 13 breaks up the plain steps of 7.
  for (std::size_t i = 0; i < image.samples8.size(); ++i) image.samples8[i] = static_cast<std::uint8_t>(i * 7 + i / 13);
  // Wraps in the same way at 65,536: sample 68 is 66,436, stored as 900. Values this large fill
  // both bytes, so a reduction to eight bits would be noticed.
  for (std::size_t i = 0; i < image.samples16.size(); ++i) image.samples16[i] = static_cast<std::uint16_t>(i * 977);
  return image;
}

// Source images go in the folder "in", apart from the workspaces, which are looked for below
// cache_home_.
class ImportSources : public testing::ScratchEnvTest {
 protected:
  fs::path source(const std::string& name) const { return scratch_.path() / "in" / name; }

  void write_png(const std::string& name, const DecodedImage& image) const {
    // An empty name makes a path ending in a separator, whose parent is the "in" folder itself.
    fs::create_directories(source("").parent_path());
    ASSERT_TRUE(image_encode::write_png_file(source(name), image).has_value());
  }

  void write_file(const std::string& name, const test_images::Bytes& bytes) const {
    fs::create_directories(source("").parent_path());
    test_images::write_bytes(source(name), bytes);
  }

  std::vector<fs::path> workspaces() const {
    std::vector<fs::path> found;
    const fs::path root = cache_home_ / "com.dorva.velloquin" / "workspaces";
    // Before the first import the root may not exist, and iterating over it would throw; no root
    // means no workspaces.
    if (!fs::exists(root)) return found;
    for (const auto& entry : fs::directory_iterator(root)) found.push_back(entry.path());
    return found;
  }
};

TEST_F(ImportSources, EachImageBecomesAPngFrameWithItsOwnPixelsAndLayout) {
  // Unequal and odd sides, so that swapped dimensions or a wrong row length cannot pass unnoticed.
  const std::uint32_t w = 37, h = 21;
  const test_images::Bytes rgb = test_images::flat(w, h, {200, 40, 90});
  write_file("a_photo.jpg", test_images::jpeg_encode({.width = w, .height = h}, rgb));
  write_png("b_grey.png", pattern(w, h, ColorType::grey8));
  write_png("c_deep.png", pattern(w, h, ColorType::rgba16));
  const image_decode::DecodedImage clear = pattern(w, h, ColorType::rgba8);
  const test_images::Bytes rgba(clear.samples8.begin(), clear.samples8.end());
  write_file("d_clear.webp", test_images::webp_encode(rgba, w, h, true, true));
  // Given as d, b, c, a, while the natural order asked for below is a, b, c, d. The expected names
  // and layouts follow the sorted order.
  const std::vector<std::string> given = {source("d_clear.webp"), source("b_grey.png"), source("c_deep.png"),
                                          source("a_photo.jpg")};

  auto imported = import_sources(given, SequenceOrder::natural, std::nullopt);
  ASSERT_TRUE(imported.has_value()) << imported.error().message;
  // Exactly one workspace for four images: they share it as one sequence.
  ASSERT_EQ(workspaces().size(), 1u);
  EXPECT_EQ(fs::path(imported->workspacePath), workspaces()[0]);
  const auto& sequence = std::get<model::ImportedImageSequence>(imported->source);
  EXPECT_EQ(sequence.sourceName, "4 image sequence");
  const std::vector<std::string> names = {"a_photo.jpg", "b_grey.png", "c_deep.png", "d_clear.webp"};
  const std::vector<ColorType> layouts = {ColorType::rgb8, ColorType::grey8, ColorType::rgba16, ColorType::rgba8};
  ASSERT_EQ(sequence.frames.size(), 4u);
  const fs::path workspace = fs::canonical(imported->workspacePath);
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(names[i]);
    // Source paths are reported in canonical form, so the expected ones are resolved in the same
    // way.
    EXPECT_EQ(sequence.sourcePaths[i], fs::canonical(source(names[i])).string());
    const model::FrameInfo& frame = sequence.frames[i];
    EXPECT_EQ(frame.index, i);
    EXPECT_EQ(frame.path, (fs::path(imported->workspacePath) / "frames" / ("frame_00000" + std::to_string(i) + ".png")).string());
    EXPECT_EQ(frame.thumbnailPath,
              (fs::path(imported->workspacePath) / "thumbnails" / ("thumb_00000" + std::to_string(i) + ".png")).string());
    // Images have no times of their own, so they are spaced at twelve per second: frame 3 falls at
    // 0.25 s.
    EXPECT_DOUBLE_EQ(frame.timestampSeconds, static_cast<double>(i) / 12.0);
    EXPECT_TRUE(frame.included);
    EXPECT_EQ(frame.width, w);
    EXPECT_EQ(frame.height, h);
    // Re-encoded, never copied, and nothing lost on the way.
    const DecodedImage written = decode(frame.path);
    // The frame is compared with the decoded source, not with the samples it was made from. What
    // JPEG lost when the source was written is then on both sides, and only a loss during import
    // shows.
    const DecodedImage original = decode(source(names[i]));
    EXPECT_EQ(written.color, layouts[i]);
    EXPECT_EQ(written.color, original.color);
    EXPECT_EQ(written.samples8, original.samples8);
    EXPECT_EQ(written.samples16, original.samples16);
    const DecodedImage thumbnail = decode(frame.thumbnailPath);
    EXPECT_EQ(thumbnail.width, thumbnail_size(w, h).width);
    EXPECT_EQ(thumbnail.height, thumbnail_size(w, h).height);
    // The thumbnail keeps the layout of its source too, so a 16-bit image has a 16-bit thumbnail.
    EXPECT_EQ(thumbnail.color, layouts[i]);
  }
}

TEST_F(ImportSources, ABatchJobKeepsItsStoredOrder) {
  // Stored as 10, 9, 8, the reverse of natural order, so any sorting would be seen. The capitals
  // in IMG8 would also place it first in a plain byte comparison.
  for (const char* name : {"img10.png", "img9.png", "IMG8.png"}) write_png(name, pattern(4, 3, ColorType::rgb8));
  const std::vector<std::string> given = {source("img10.png"), source("img9.png"), source("IMG8.png")};
  // The flag is never raised here; passing one must not change the outcome.
  auto kept = import_sources(given, SequenceOrder::as_given, state::CancelFlag());
  ASSERT_TRUE(kept.has_value()) << kept.error().message;
  const auto& sequence = std::get<model::ImportedImageSequence>(kept->source);
  EXPECT_EQ(sequence.sourcePaths, (std::vector<std::string>{fs::canonical(given[0]), fs::canonical(given[1]),
                                                             fs::canonical(given[2])}));
}

TEST_F(ImportSources, AFailureAfterTheWorkspaceExistsRemovesIt) {
  for (const char* name : {"f1.png", "f2.png", "f4.png"}) write_png(name, pattern(8, 8, ColorType::rgba8));
  // Starts with the first four bytes of the PNG signature and then departs from it, so decoding
  // fails. As the third of four, it stops the import with good images on both sides of it.
  write_file("f3.png", {0x89, 'P', 'N', 'G', 1, 2, 3});
  const std::vector<std::string> given = {source("f1.png"), source("f2.png"), source("f3.png"), source("f4.png")};

  auto corrupt = import_sources(given, SequenceOrder::natural, std::nullopt);
  ASSERT_FALSE(corrupt.has_value());
  EXPECT_EQ(corrupt.error().code, ErrorCode::unsupported_media);
  // The message names the image that failed, by its canonical path, so the user can tell which of
  // several is at fault.
  EXPECT_EQ(corrupt.error().message, "Could not decode " + fs::canonical(source("f3.png")).string() + ".");
  EXPECT_TRUE(corrupt.error().detail.has_value());
  EXPECT_TRUE(workspaces().empty());

  // A batch run cancelled before the import reached its images.
  state::CancelFlag cancelled;
  // Raised before the call, and both images are good, so cancellation is the only reason left for
  // the import to fail.
  cancelled.cancel();
  const std::vector<std::string> good = {source("f1.png"), source("f2.png")};
  auto stopped = import_sources(good, SequenceOrder::as_given, cancelled);
  ASSERT_FALSE(stopped.has_value());
  EXPECT_EQ(stopped.error(), error::new_app_error(ErrorCode::cancelled, "Image-sequence import was cancelled."));
  EXPECT_TRUE(workspaces().empty());
}

}  // namespace
}  // namespace velloquin::media
