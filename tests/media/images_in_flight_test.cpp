#include "media/images_in_flight.hpp"

#include <cerrno>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "image_decode/decoded_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "support/test_images.hpp"

namespace velloquin::media {
namespace {

namespace fs = std::filesystem;
using test_images::Bytes;

// A PNG of a small picture followed by padding, so that its first 4,096 bytes hold its header and
// then some: a reader that takes them has all it needs to judge the image, and asks for no more.
Bytes padded_png(const fs::path& scratch) {
  const auto image = image_decode::make_decoded_image(16, 9, image_decode::ColorType::rgba8);
  const fs::path file = scratch / "source.png";
  EXPECT_TRUE(image_encode::write_png_file(file, image).has_value());
  Bytes bytes = test_images::read_bytes(file);
  bytes.resize(8192, 0);
  return bytes;
}

// Only a regular file is read for its size. A FIFO named like a frame may have a writer that never
// writes, and a read of it would wait for as long as that writer pleases; here the FIFO holds the very
// bytes of a small PNG, and they must still be there afterwards, unread.
TEST(ImagesInFlight, AnythingButARegularFileIsJudgedUnreadWithoutBeingRead) {
  test_images::ScratchFolder dir;
  const Bytes png = padded_png(dir.path());
  const std::uint64_t unknown = image_working_bytes(dir / "missing.png");

  const fs::path regular = dir / "regular.png";
  test_images::write_bytes(regular, png);
  EXPECT_LT(image_working_bytes(regular), unknown) << "the regular file's header is read";

  const fs::path folder = dir / "folder.png";
  fs::create_directory(folder);
  EXPECT_EQ(image_working_bytes(folder), unknown);

  const fs::path fifo = dir / "frame_000001.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0) << errno;
  // Both ends held here: what is written stays in the pipe, and a reader of it would never see its end.
  const int held = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(held, 0) << errno;
  ASSERT_EQ(::write(held, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  EXPECT_EQ(image_working_bytes(fifo), unknown);
  Bytes left(png.size() + 1);
  EXPECT_EQ(::read(held, left.data(), left.size()), static_cast<ssize_t>(png.size()))
      << "the FIFO was read from";
  ::close(held);
}

}  // namespace
}  // namespace velloquin::media
