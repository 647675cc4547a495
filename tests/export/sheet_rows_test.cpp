#include "export/sheet_rows.hpp"

#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "export/sheet_png.hpp"
#include "image_decode/rgba_image.hpp"
#include "pixel_memory/pixel_buffer.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::export_ {
namespace {

// Copies a canvas of the cell size into the cell of frame `position`, as a frame drawn into it would be.
void place(SheetRows& rows, std::uint64_t position, const image_decode::RgbaImage& canvas) {
  std::uint8_t* into = rows.cell(position);
  const std::size_t row_bytes = std::size_t{canvas.width} * 4;
  for (std::uint32_t y = 0; y < canvas.height; ++y) {
    std::memcpy(into + y * rows.stride(), canvas.pixels.data() + y * row_bytes, row_bytes);
  }
}

using image_decode::RgbaImage;

RgbaImage canvas_of(const SheetShape& shape, std::uint64_t position) {
  RgbaImage canvas(shape.cell_width, shape.cell_height);
  for (std::size_t k = 0; k < canvas.pixels.size(); ++k) {
    canvas.pixels[k] = static_cast<std::uint8_t>(1 + (position * 37 + k * 11) % 251);
  }
  return canvas;
}

// The sheet as one image, every cell copied in, the rest transparent black.
RgbaImage whole_sheet(const SheetShape& shape) {
  RgbaImage sheet(shape.width, shape.height);
  for (std::uint64_t i = 0; i < shape.cells; ++i) {
    const RgbaImage canvas = canvas_of(shape, i);
    const std::size_t x = shape.margin + (i % shape.columns) * (shape.cell_width + shape.padding);
    const std::size_t y = shape.top_of(static_cast<std::uint32_t>(i / shape.columns));
    for (std::uint32_t row = 0; row < shape.cell_height; ++row) {
      std::memcpy(sheet.pixels.data() + ((y + row) * shape.width + x) * 4,
                  canvas.pixels.data() + std::size_t{row} * shape.cell_width * 4, std::size_t{shape.cell_width} * 4);
    }
  }
  return sheet;
}

SheetShape shape_of(std::uint32_t columns, std::uint32_t cw, std::uint32_t ch, std::uint32_t margin,
                    std::uint32_t padding, std::uint64_t cells) {
  const std::uint32_t rows = static_cast<std::uint32_t>((cells + columns - 1) / columns);
  return {.width = 2 * margin + columns * cw + (columns - 1) * padding,
          .height = 2 * margin + rows * ch + (rows - 1) * padding,
          .columns = columns, .cell_width = cw, .cell_height = ch, .margin = margin, .padding = padding,
          .cells = cells};
}

void expect_rows(const SheetRows& rows, const RgbaImage& sheet, std::uint32_t from, std::uint32_t to) {
  const std::size_t stride = std::size_t{sheet.width} * 4;
  for (std::uint32_t y = from; y < to; ++y) {
    ASSERT_EQ(std::memcmp(rows.row(y), sheet.pixels.data() + y * stride, stride), 0) << "row " << y;
  }
}

TEST(SheetRows, TwoStripsCarryTheWholeSheetAndAReusedOneLeavesTheLastRowsEmptyCellsBlank) {
  // Three columns, four rows of cells, the last with one frame: the fourth row gets the strip of the
  // second, full of that row's frames.
  const SheetShape shape = shape_of(3, 4, 3, 2, 1, 10);
  const RgbaImage sheet = whole_sheet(shape);
  SheetRows rows(shape, 2);
  const auto never = [] { return false; };
  const auto at_once = [] { return true; };
  auto place_row = [&](std::uint32_t r) {
    for (std::uint64_t i = r * 3ull; i < std::min<std::uint64_t>(shape.cells, r * 3ull + 3); ++i) {
      ASSERT_TRUE(rows.acquire(i, never));
      place(rows, i, canvas_of(shape, i));
    }
  };
  place_row(0);
  place_row(1);
  EXPECT_FALSE(rows.acquire(6, at_once));  // both strips hold rows the writer has not written
  expect_rows(rows, sheet, 0, shape.top_of(2));
  rows.rows_written(shape.top_of(1) - 1);  // the first row after row 0's cells reads their last row
  EXPECT_FALSE(rows.acquire(6, at_once));
  rows.rows_written(shape.top_of(1));
  place_row(2);
  expect_rows(rows, sheet, shape.top_of(1), shape.top_of(3));
  rows.rows_written(shape.top_of(2));
  place_row(3);
  expect_rows(rows, sheet, shape.top_of(2), shape.height);
}

TEST(SheetRows, WrittenByTheSheetWriterFromStripsItIsTheFileOfTheWholeImage) {
  // 4096 pixels wide: the writer's bands are 64 rows, so 64 rows of cells 8 high pass through 16 strips.
  const SheetShape shape = shape_of(1, 4096, 8, 0, 0, 64);
  const std::size_t strips = SheetRows::strips_for(shape, SheetPngWriter::band_rows(shape.width, shape.height), 4);
  ASSERT_LT(strips, shape.cell_rows());
  velloquin::testing::ScratchFolder scratch;
  const RgbaImage sheet = whole_sheet(shape);
  ASSERT_TRUE(write_sheet_png(scratch.path() / "whole.png", sheet, {.workers = 1}));

  SheetRows rows(shape, strips);
  auto writer = SheetPngWriter::start(
      scratch.path() / "strips.png",
      image_encode::PngRows{shape.width, shape.height, [&](std::uint32_t y) { return rows.row(y); }},
      {.workers = 3, .in_flight = 6}, [&](std::uint32_t y) { rows.rows_written(y); });
  ASSERT_TRUE(writer);
  // Four frames in flight at a time, placed from their own threads, released to the writer in order.
  const auto never = [] { return false; };
  for (std::uint64_t first = 0; first < shape.cells; first += 4) {
    std::vector<std::thread> placing;
    for (std::uint64_t i = first; i < first + 4; ++i) {
      placing.emplace_back([&, i] {
        ASSERT_TRUE(rows.acquire(i, never));
        place(rows, i, canvas_of(shape, i));
      });
    }
    for (std::thread& t : placing) t.join();
    (*writer)->rows_final(shape.top_of(static_cast<std::uint32_t>(first + 4)));
  }
  ASSERT_TRUE((*writer)->finish());
  EXPECT_EQ(velloquin::testing::read_text(scratch.path() / "strips.png"),
            velloquin::testing::read_text(scratch.path() / "whole.png"));
}

// A strip made from a buffer that earlier work left dirty: the margins, the padding between cells and the
// cells that the last row leaves empty come out transparent, with the cells overwritten by their frames.
TEST(SheetRows, StripsFromDirtyBuffersLeaveNothingOfThemOutsideTheCells) {
  const pixel_memory::PixelBufferReuse reuse(std::uint64_t{1} << 30);
  const struct {
    std::uint32_t columns, cell_width, cell_height, margin, padding;
    std::uint64_t cells;
  } cases[] = {{3, 40, 30, 2, 1, 8}, {4, 64, 40, 0, 0, 6}, {2, 50, 60, 0, 3, 3}, {5, 30, 40, 7, 0, 9}};
  for (const auto& c : cases) {
    const SheetShape shape = shape_of(c.columns, c.cell_width, c.cell_height, c.margin, c.padding, c.cells);
    const RgbaImage sheet = whole_sheet(shape);
    for (int k = 0; k < 4; ++k) {  // dirty buffers of the strips' size, for the strips to be made of
      pixel_memory::PixelBytes dirty(std::size_t{shape.width} * 4 * shape.cell_height);
      std::memset(dirty.data(), 0xAB, dirty.size());
    }
    SheetRows rows(shape, shape.cell_rows());
    const auto never = [] { return false; };
    for (std::uint64_t i = 0; i < shape.cells; ++i) {
      ASSERT_TRUE(rows.acquire(i, never));
      place(rows, i, canvas_of(shape, i));
    }
    expect_rows(rows, sheet, 0, shape.height);
  }
}

}  // namespace
}  // namespace velloquin::export_
