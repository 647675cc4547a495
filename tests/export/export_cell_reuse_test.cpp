#include <cstring>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "export/export_pipeline.hpp"
#include "support/export_test_support.hpp"
#include "export/sheet_png.hpp"
#include "export/sheet_rows.hpp"
#include "support/test_images.hpp"

// Canvases are drawn straight into the sheet's strips, which pass from row of cells to row of cells: what
// a cell held for an earlier row must never show through the frame drawn over it, whatever that frame's
// size, placement and transparency.
namespace velloquin::export_ {
namespace {

using testing::ExportTest;
namespace ti = test_images;

constexpr std::uint32_t kCanvas = 128;
constexpr std::uint32_t kColumns = 16;
constexpr std::uint32_t kPadding = 3;
constexpr std::uint32_t kMargin = 2;
// Eight rows of cells, the last one short of three cells.
constexpr std::uint32_t kFrames = 8 * kColumns - 3;

struct Kind {
  std::uint32_t width;
  std::uint32_t height;
  // Alpha for the pixel at (x, y); colours are noise, green where the key is to take them.
  std::uint8_t (*alpha)(std::uint32_t x, std::uint32_t y);
  bool keyed_out = false;  // the whole frame is the key colour
};

std::uint8_t opaque(std::uint32_t, std::uint32_t) {
  return 255;
}
std::uint8_t gradient(std::uint32_t x, std::uint32_t y) {
  return static_cast<std::uint8_t>((x * 2 + y) % 256);
}
std::uint8_t speckled(std::uint32_t x, std::uint32_t y) {
  return (x * 7 + y * 13) % 5 == 0 ? 0 : 180;
}

// Seven kinds, so that over sixteen columns every cell sees each kind drawn over the others.
const Kind kKinds[] = {
    {200, 150, opaque},            // shrunk, bands above and below
    {kCanvas, kCanvas, gradient},  // the canvas's own size: not resampled, fills it
    {40, 120, speckled},           // grown, bands left and right
    {64, 64, opaque, true},        // keyed out whole: a transparent canvas
    {300, 60, gradient},           // shrunk to a thin band across the middle
    {kCanvas, kCanvas, opaque},    // fills the canvas with noise, for the frames after it to cover
    {90, kCanvas, speckled},       // its own height: not resampled, placed between bands
};

ti::Bytes kind_frame(const Kind& kind, std::uint32_t seed) {
  ti::Bytes pixels(std::size_t{kind.width} * kind.height * 4);
  std::uint32_t state = seed * 2654435761u + 7;
  for (std::uint32_t y = 0; y < kind.height; ++y) {
    for (std::uint32_t x = 0; x < kind.width; ++x) {
      std::uint8_t* p = pixels.data() + (std::size_t{y} * kind.width + x) * 4;
      for (int c = 0; c < 3; ++c) {
        state = state * 1664525u + 1013904223u;
        p[c] = static_cast<std::uint8_t>(state >> 24);
      }
      // Every tenth pixel the key colour, so that the key's soft edge and spill have work.
      if (kind.keyed_out || (x + y) % 10 == 0) p[0] = 0, p[1] = 255, p[2] = 0;
      p[3] = kind.alpha(x, y);
    }
  }
  return ti::spng_encode({.width = kind.width, .height = kind.height}, pixels);
}

class ExportCellReuseTest : public ExportTest {
 protected:
  model::ExportRequest request_over(std::vector<model::FrameInfo> frames,
                                    const std::string& destination) const {
    model::ExportRequest r = request(std::move(frames));
    r.destinationPath = (out() / destination).string();
    r.canvas = {kCanvas, kCanvas, model::HorizontalAlign::center, model::VerticalAlign::center};
    r.sheet = {kColumns, kPadding, kMargin};
    r.processing = {true, {0, 255, 0}, 40, 20, 128};
    return r;
  }
};

TEST_F(ExportCellReuseTest, EveryFrameAndCellEqualsTheFrameExportedAlone) {
  // The frames of a kind are one file each, the same bytes.
  std::vector<ti::Bytes> files;
  for (std::size_t k = 0; k < std::size(kKinds); ++k)
    files.push_back(kind_frame(kKinds[k], static_cast<std::uint32_t>(k)));

  // Each kind exported on its own: the reference for its frame file and its cell.
  std::vector<ti::SpngImage> alone;
  for (std::size_t k = 0; k < std::size(kKinds); ++k) {
    const std::string name = fmt::format("alone{}", k);
    auto result =
        run_export(request_over({add_frame(name + ".png", files[k], 0)}, name), state::CancelFlag(), {});
    ASSERT_TRUE(result) << result.error().message;
    alone.push_back(ti::spng_decode_file(out() / name / "walk_frames" / "frame_000001.png"));
    ASSERT_EQ(alone.back().width, kCanvas);
  }

  std::vector<model::FrameInfo> frames;
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    frames.push_back(add_frame(fmt::format("f{}.png", i), files[i % std::size(kKinds)], i));
  }
  // Two frames in flight keep the strips few: far fewer than the rows of cells, so that they are reused.
  const model::ExportRequest together = request_over(std::move(frames), "together");
  const std::uint32_t sheet_width = 2 * kMargin + kColumns * kCanvas + (kColumns - 1) * kPadding;
  const std::uint32_t cell_rows = (kFrames + kColumns - 1) / kColumns;
  const std::uint32_t sheet_height = 2 * kMargin + cell_rows * kCanvas + (cell_rows - 1) * kPadding;
  const SheetShape shape{sheet_width, sheet_height, kColumns, kCanvas, kCanvas, kMargin, kPadding, kFrames};
  ASSERT_LT(SheetRows::strips_for(shape, SheetPngWriter::band_rows(sheet_width, sheet_height), 2) + 2,
            cell_rows);
  auto result = run_export(together, state::CancelFlag(), {}, {.parallel = {.workers = 2, .in_flight = 2}});
  ASSERT_TRUE(result) << result.error().message;

  // The sheet as it must be: every cell its kind's canvas, everything else transparent black.
  ti::Bytes expected(std::size_t{sheet_width} * sheet_height * 4, 0);
  for (std::uint32_t i = 0; i < kFrames; ++i) {
    const ti::SpngImage& reference = alone[i % std::size(kKinds)];
    const ti::SpngImage frame =
        ti::spng_decode_file(out() / "together" / "walk_frames" / fmt::format("frame_{:06}.png", i + 1));
    ASSERT_EQ(frame.rgba, reference.rgba) << "frame " << i + 1;
    const std::size_t left = kMargin + std::size_t{i % kColumns} * (kCanvas + kPadding);
    const std::size_t top = kMargin + std::size_t{i / kColumns} * (kCanvas + kPadding);
    for (std::size_t y = 0; y < kCanvas; ++y) {
      std::memcpy(expected.data() + ((top + y) * sheet_width + left) * 4,
                  reference.rgba.data() + y * kCanvas * 4, std::size_t{kCanvas} * 4);
    }
  }
  const ti::SpngImage sheet = ti::spng_decode_file(out() / "together" / "walk.png");
  ASSERT_EQ(sheet.width, sheet_width);
  ASSERT_EQ(sheet.height, sheet_height);
  for (std::uint32_t y = 0; y < sheet_height; ++y) {
    const auto row = [&](const ti::Bytes& pixels) {
      return std::vector<std::uint8_t>(
          pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y} * sheet_width * 4),
          pixels.begin() + static_cast<std::ptrdiff_t>(std::size_t{y + 1} * sheet_width * 4));
    };
    ASSERT_EQ(row(sheet.rgba), row(expected)) << "sheet row " << y;
  }
}

}  // namespace
}  // namespace velloquin::export_
