#include "export/export_pipeline.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/export_test_support.hpp"
#include "support/test_images.hpp"

// The files an export writes, read by libspng alone: a fault that our encoder and our own plain-PNG decoder
// share cannot pass here.
namespace velloquin::export_ {
namespace {

using testing::ExportTest;
namespace ti = test_images;
namespace fs = std::filesystem;

constexpr std::uint32_t kSide = 160;
constexpr std::uint32_t kSheetColumns = 4;
constexpr std::uint32_t kSheetFrames = 10;

// A frame whose every pixel differs from its neighbours in colour and in alpha, so that every row filter
// is chosen somewhere and no sample can go astray unseen.
ti::Bytes frame_pixels(std::uint32_t n) {
  ti::Bytes pixels(std::size_t{kSide} * kSide * 4);
  for (std::uint32_t y = 0; y < kSide; ++y) {
    for (std::uint32_t x = 0; x < kSide; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * kSide + x) * 4;
      p[0] = static_cast<std::uint8_t>(x * 3 + n * 11);
      p[1] = static_cast<std::uint8_t>(y * 5 + n);
      p[2] = static_cast<std::uint8_t>((x * y) >> 2);
      p[3] = static_cast<std::uint8_t>(y % 4 == 0 ? 255 : 64 + (x * 7 + y) % 192);
    }
  }
  return pixels;
}

// At the canvas's own size, with no key and no bounds, composing a frame places its pixels unchanged; the
// sheet is several bands of rows tall.
TEST_F(ExportTest, AnIndependentDecoderReadsTheComposedPixelsInFramesAndSheet) {
  std::vector<model::FrameInfo> frames;
  std::vector<ti::Bytes> composed;
  for (std::uint32_t n = 0; n < kSheetFrames; ++n) {
    composed.push_back(frame_pixels(n));
    frames.push_back(add_frame("f" + std::to_string(n) + ".png",
                               ti::spng_encode({.width = kSide, .height = kSide}, composed.back()), n));
  }
  model::ExportRequest r = request(std::move(frames));
  r.canvas.width = r.canvas.height = kSide;
  r.sheet = {kSheetColumns, 0, 0};
  r.processing.enabled = false;
  auto result = run_export(r, state::CancelFlag(), {});
  ASSERT_TRUE(result) << result.error().message;

  const ti::SpngImage sheet = ti::spng_decode_file(out() / "walk.png");
  const std::uint32_t rows = (kSheetFrames + kSheetColumns - 1) / kSheetColumns;
  ASSERT_EQ(sheet.width, kSheetColumns * kSide);
  ASSERT_EQ(sheet.height, rows * kSide);
  // More than the megabyte of rows that one band of the sheet's file holds.
  ASSERT_GT(sheet.rgba.size(), std::size_t{1} << 20);
  for (std::uint32_t n = 0; n < kSheetFrames; ++n) {
    const ti::SpngImage frame = ti::spng_decode_file(out() / "walk_frames" / fmt::format("frame_{:06}.png", n + 1));
    EXPECT_EQ(frame.color_type, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA);
    EXPECT_EQ(frame.bit_depth, 8);
    EXPECT_EQ(frame.rgba, composed[n]) << "frame " << n + 1;
    ti::Bytes cell;
    const std::size_t left = std::size_t{n % kSheetColumns} * kSide,
                      top = std::size_t{n / kSheetColumns} * kSide;
    for (std::size_t y = top; y < top + kSide; ++y) {
      const auto row = sheet.rgba.begin() + static_cast<std::ptrdiff_t>((y * sheet.width + left) * 4);
      cell.insert(cell.end(), row, row + kSide * 4);
    }
    EXPECT_EQ(cell, composed[n]) << "cell " << n + 1;
  }
  // The cells left empty in the last row are transparent black.
  const std::size_t filled = std::size_t{kSheetFrames % kSheetColumns} * kSide * 4;
  for (std::size_t y = (rows - 1) * kSide; y < sheet.height; ++y) {
    const auto row = sheet.rgba.begin() + static_cast<std::ptrdiff_t>(y * sheet.width * 4);
    EXPECT_TRUE(std::all_of(row + static_cast<std::ptrdiff_t>(filled), row + sheet.width * 4,
                            [](std::uint8_t sample) { return sample == 0; }))
        << "row " << y;
  }
}

}  // namespace
}  // namespace velloquin::export_
