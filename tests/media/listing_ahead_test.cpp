#include "media/listing_ahead.hpp"

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "media/frame_listing.hpp"
#include "support/test_images.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_images::Bytes;

// A frame of the given size whose pixels depend on `seed`, as PNG bytes.
Bytes frame_png(const fs::path& scratch, std::uint32_t w, std::uint32_t h, unsigned seed) {
  auto image = image_decode::make_decoded_image(w, h, image_decode::ColorType::rgb8);
  for (std::size_t i = 0; i < image.samples8.size(); ++i)
    image.samples8[i] = static_cast<std::uint8_t>(i * seed);
  const fs::path file = scratch / ("seed-" + std::to_string(seed) + ".png");
  EXPECT_TRUE(image_encode::write_png_file(file, image).has_value());
  return test_images::read_bytes(file);
}

bool appears(const fs::path& path) {
  for (int i = 0; i < 1000 && !fs::exists(path); ++i) std::this_thread::sleep_for(10ms);
  return fs::exists(path);
}

// What the listing alone makes of a copy of `frames`: its thumbnails' bytes by name.
std::vector<Bytes> thumbnails_of_a_fresh_listing(const fs::path& frames, const fs::path& elsewhere) {
  fs::create_directories(elsewhere);
  fs::copy(frames, elsewhere / "frames");
  auto listed = collect_extracted_frames(elsewhere / "frames");
  EXPECT_TRUE(listed.has_value());
  std::vector<Bytes> thumbs;
  if (listed) {
    for (const ListedFrame& frame : *listed) thumbs.push_back(test_images::read_bytes(frame.thumbnail_path));
  }
  return thumbs;
}

class ListingAheadTest : public ::testing::Test {
 protected:
  fs::path frame(std::uint64_t number) const {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06llu.png", static_cast<unsigned long long>(number));
    return frames_ / name;
  }
  fs::path thumb(std::size_t position) const { return dir_ / "thumbnails" / thumbnail_file_name(position); }

  test_images::ScratchFolder dir_;
  fs::path frames_ = dir_ / "frames";
};

// FFmpeg writes a frame's file while it encodes it: only the next frame's appearance says it is whole.
TEST_F(ListingAheadTest, AFrameIsListedOnceTheNextHasAppearedAndNothingAfterTheFinish) {
  fs::create_directories(frames_);
  const Bytes first = frame_png(dir_.path(), 64, 48, 3);
  const Bytes second = frame_png(dir_.path(), 64, 48, 5);
  ListingAhead ahead(frames_, 10, 2);

  // Half a file, as FFmpeg leaves it mid-write: were it read now, its frame would be lost to the work
  // ahead (a failed frame is left to the listing).
  test_images::write_bytes(frame(1), Bytes(first.begin(), first.begin() + first.size() / 2));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(dir_ / "thumbnails"));
  test_images::write_bytes(frame(1), first);
  test_images::write_bytes(frame(2), second);
  ASSERT_TRUE(appears(thumb(0)));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(thumb(1))) << "the last frame may still be growing";

  const PreparedFrames prepared = ahead.finish();
  ASSERT_EQ(prepared.size(), 1u);
  ASSERT_TRUE(prepared[0].has_value());
  EXPECT_EQ(prepared[0]->frame.index, 0u);
  EXPECT_EQ(prepared[0]->frame.path, frame(1));
  EXPECT_EQ(prepared[0]->frame.thumbnail_path, thumb(0));
  EXPECT_EQ(prepared[0]->frame.width, 64u);
  EXPECT_EQ(prepared[0]->frame.height, 48u);

  test_images::write_bytes(frame(3), first);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(thumb(1))) << "written after the finish";

  // The listing takes the prepared frame and does the rest; every thumbnail is the one it would make.
  auto listed = collect_extracted_frames(frames_, prepared);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_EQ(listed->size(), 3u);
  std::vector<Bytes> thumbs;
  for (const ListedFrame& listed_frame : *listed)
    thumbs.push_back(test_images::read_bytes(listed_frame.thumbnail_path));
  EXPECT_EQ(thumbs, thumbnails_of_a_fresh_listing(frames_, dir_ / "alone"));
}

TEST_F(ListingAheadTest, NoMoreThanThePlannedFramesAreListedAhead) {
  fs::create_directories(frames_);
  const Bytes png = frame_png(dir_.path(), 8, 8, 1);
  ListingAhead ahead(frames_, 1, 1);
  for (std::uint64_t n = 1; n <= 3; ++n) test_images::write_bytes(frame(n), png);
  ASSERT_TRUE(appears(thumb(0)));
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(fs::exists(thumb(1)));
  EXPECT_EQ(ahead.finish().size(), 1u);
}

// A prepared frame counts only where the listing finds the same file; a failure leaves no thumbnail that
// one frame at a time would not have made.
TEST_F(ListingAheadTest, TheListingTakesOnlyMatchingFramesAndItsFailureKeepsItsOrder) {
  fs::create_directories(frames_);
  const fs::path thumbnails = thumbnails_folder_of(frames_);
  EXPECT_EQ(thumbnails, dir_ / "thumbnails");
  auto folder = open_thumbnails_folder(frames_);
  ASSERT_TRUE(folder.has_value());
  test_images::write_bytes(frame(1), frame_png(dir_.path(), 30, 20, 7));
  test_images::write_bytes(dir_ / "other.png", frame_png(dir_.path(), 10, 10, 9));

  // Position 0 was prepared for another file: it is done again, for the file the listing finds there.
  PreparedFrames prepared(1);
  prepared[0] = prepare_frame(0, dir_ / "other.png", *folder);
  ASSERT_TRUE(prepared[0].has_value());
  auto listed = collect_extracted_frames(frames_, prepared);
  ASSERT_TRUE(listed.has_value()) << listed.error().message;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].path, frame(1));
  EXPECT_EQ((*listed)[0].width, 30u);
  EXPECT_EQ(test_images::read_bytes(thumb(0)), thumbnails_of_a_fresh_listing(frames_, dir_ / "alone")[0]);

  // A corrupt second frame, with the first and third prepared: the failure is the listing's own, and
  // the third frame's thumbnail goes.
  test_images::write_bytes(frame(2), {0x89, 'P', 'N', 'G', 1, 2, 3});
  test_images::write_bytes(frame(3), frame_png(dir_.path(), 30, 20, 11));
  fs::remove_all(dir_ / "copy");
  fs::create_directories(dir_ / "copy");
  fs::copy(frames_, dir_ / "copy" / "frames");
  auto alone = collect_extracted_frames(dir_ / "copy" / "frames");
  ASSERT_FALSE(alone.has_value());

  prepared.assign(3, std::nullopt);
  for (std::size_t i : {0u, 2u}) {
    prepared[i] = prepare_frame(i, frame(i + 1), *folder);
    ASSERT_TRUE(prepared[i].has_value());
  }
  auto failed = collect_extracted_frames(frames_, prepared);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error(), alone.error());
  EXPECT_EQ(failed.error().message, "An image could not be decoded.");
  EXPECT_TRUE(fs::exists(thumb(0)));
  EXPECT_FALSE(fs::exists(thumb(1)));
  EXPECT_FALSE(fs::exists(thumb(2)));
}

}  // namespace
}  // namespace velloquin::media
