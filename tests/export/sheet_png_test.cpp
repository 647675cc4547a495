/*
 * Writes a sheet of 700 by 900 pixels as a PNG while telling the writer, step by step, how many
 * leading rows are final. The calls go in the order start, rows_final with growing counts, then
 * finish. The resulting file is compared with the one written in a single call and is decoded back
 * to the sheet's pixels. A writer is also dropped half way, and one is started on a path that
 * cannot be opened.
 */
#include "export/sheet_png.hpp"

#include <gtest/gtest.h>

#include "support/export_test_support.hpp"
#include "support/scratch_env.hpp"
#include "support/test_images.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;

// A sheet tall enough for many bands, with every row different.
image_decode::RgbaImage tall_sheet() {
  image_decode::RgbaImage sheet(700, 900);
  // The product alone repeats every 256 bytes; the shifted term changes every 2048 bytes, inside
  // each 2800-byte row, and breaks up that pattern.
  for (std::size_t i = 0; i < sheet.pixels.size(); ++i) sheet.pixels[i] = static_cast<std::uint8_t>((i * 7) ^ (i >> 11));
  return sheet;
}

TEST(SheetPngWriter, RowsReleasedPieceByPieceMakeTheSameFile) {
  velloquin::testing::ScratchFolder scratch;
  const image_decode::RgbaImage sheet = tall_sheet();
  ASSERT_TRUE(write_sheet_png(scratch.path() / "whole.png", sheet, {.workers = 1}));

  // Four workers here against one above: the bytes of the file must not depend on how the work is
  // shared out.
  auto writer = SheetPngWriter::start(scratch.path() / "rows.png", sheet, {.workers = 4, .in_flight = 9});
  ASSERT_TRUE(writer);
  // The first call releases no row and the last one releases 888 (24 * 37), so finish() has to
  // cover the remaining 12 itself.
  for (std::uint32_t rows = 0; rows <= 900; rows += 37) (*writer)->rows_final(rows);
  ASSERT_TRUE((*writer)->finish());

  EXPECT_EQ(velloquin::testing::read_text(scratch.path() / "rows.png"),
            velloquin::testing::read_text(scratch.path() / "whole.png"));
  EXPECT_EQ(testing::read_png(scratch.path() / "rows.png").pixels, sheet.pixels);
}

// libspng, sharing nothing with our decoder, reads the band-assembled file as the sheet's own samples.
TEST(SheetPngWriter, AnIndependentDecoderReadsTheSheetsSamples) {
  velloquin::testing::ScratchFolder scratch;
  const image_decode::RgbaImage sheet = tall_sheet();
  auto writer = SheetPngWriter::start(scratch.path() / "rows.png", sheet, {.workers = 3, .in_flight = 4});
  ASSERT_TRUE(writer);
  // This ends at 808 (8 * 101), which leaves 92 rows to finish().
  for (std::uint32_t rows = 0; rows <= 900; rows += 101) (*writer)->rows_final(rows);
  ASSERT_TRUE((*writer)->finish());

  const test_images::SpngImage read = test_images::spng_decode_file(scratch.path() / "rows.png");
  EXPECT_EQ(read.width, 700u);
  EXPECT_EQ(read.height, 900u);
  EXPECT_EQ(read.rgba, sheet.pixels);
}

TEST(SheetPngWriter, StopsWithoutWaitingWhenTheExportEndsEarly) {
  velloquin::testing::ScratchFolder scratch;
  const image_decode::RgbaImage sheet = tall_sheet();
  auto writer = SheetPngWriter::start(scratch.path() / "rows.png", sheet, {.workers = 3});
  ASSERT_TRUE(writer);
  (*writer)->rows_final(100);
  writer->reset();  // returns although most bands were never released

  // The folder "no" does not exist, so the failure already comes from start, before any row is
  // released, and carries the system's own message as its detail.
  auto refused = SheetPngWriter::start(scratch.path() / "no" / "sheet.png", sheet, {});
  ASSERT_FALSE(refused);
  workspace::expect_error(refused.error(), ErrorCode::export_failed, "The sprite sheet could not be written.",
                          "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace velloquin::export_
