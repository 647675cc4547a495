#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "pixel_memory/pixel_buffer.hpp"

namespace velloquin::export_ {

// Where the cells of a sheet lie: C cells of the canvas size, `columns` to a row, filled row by row,
// `margin` around them and `padding` between them; everything outside a cell is transparent black.
struct SheetShape {
  std::uint32_t width = 0;  // of the whole sheet (the layout)
  std::uint32_t height = 0;
  std::uint32_t columns = 1;
  std::uint32_t cell_width = 0;  // the canvas
  std::uint32_t cell_height = 0;
  std::uint32_t margin = 0;
  std::uint32_t padding = 0;
  std::uint64_t cells = 0;

  std::uint32_t cell_rows() const { return static_cast<std::uint32_t>((cells + columns - 1) / columns); }
  // The first sheet row of a row of cells.
  std::uint32_t top_of(std::uint32_t cell_row) const { return margin + cell_row * (cell_height + padding); }
};

// The sprite sheet while it is composed and written as PNG, without ever being whole in memory: each row
// of cells lives in a strip of the canvas's height from the first frame placed in it until the writer has
// written its rows and the row below (whose filter reads it); the rows outside the cells are one shared
// row of zeros. Strips go to the rows of cells in order and are reused, so a few of them carry the sheet
// from top to bottom, and what the export holds for its sheet does not grow with the frame count. Strips
// are pixel buffers (pixel_memory/pixel_buffer.hpp): a large one comes from the pixel buffer pool, in large
// pages, and may be one that earlier work left.
//
// With strips_for() strips, the lowest frame not yet committed always gets its strip once the writer has
// caught up with the rows before it: the rows a band of the writer can hold back are counted in.
class SheetRows {
 public:
  SheetRows(const SheetShape& shape, std::size_t strips);
  SheetRows(const SheetRows&) = delete;
  SheetRows& operator=(const SheetRows&) = delete;

  // Enough strips for a writer whose bands have `band_rows` rows, with the frames of `frames_ahead`
  // positions beyond the lowest one placed at the same time; never more than there are rows of cells.
  static std::size_t strips_for(const SheetShape& shape, std::uint32_t band_rows, std::size_t frames_ahead);
  // What that many strips and the row of zeros take.
  static std::uint64_t bytes_for(const SheetShape& shape, std::size_t strips);

  // Waits until the row of cells holding frame `position` has its strip; false when `give_up()` holds
  // first (it is asked again on wake()). Call before the frame takes its memory: waiting for a strip
  // holds none.
  bool acquire(std::uint64_t position, const std::function<bool()>& give_up);
  // The cell of frame `position`, whose strip was acquired, for a canvas to be drawn straight into it:
  // its first pixel, its rows stride() bytes apart. Every pixel of it is to be written.
  std::uint8_t* cell(std::uint64_t position) const;
  std::size_t stride() const { return std::size_t{shape_.width} * 4; }

  // Row y of the sheet, for the writer: only rows that are final and not yet written.
  const std::uint8_t* row(std::uint32_t y) const;
  // Rows 0 to y - 1 are in the file: strips whose rows the writer no longer reads are free again.
  void rows_written(std::uint32_t y);

  // Makes every acquire() ask its give_up again.
  void wake();

  const SheetShape& shape() const { return shape_; }

 private:
  struct FreeDeleter {
    void operator()(std::uint8_t* p) const;
  };
  using Row = std::unique_ptr<std::uint8_t, FreeDeleter>;

  std::size_t strip_bytes() const { return stride() * shape_.cell_height; }
  // Under the lock: hands out strips to the rows of cells from next_row_ up to `cell_row` while some are
  // free.
  void assign_up_to(std::uint32_t cell_row);
  // Where the cell of `column` starts in a row of a strip, in bytes.
  std::size_t cell_offset(std::uint64_t column) const;
  void clear_empty_cells(std::uint8_t* strip, std::uint32_t cell_row) const;
  // Clears what lies outside the cells of a strip: the margins and the padding between cells.
  void clear_gaps(std::uint8_t* strip) const;

  const SheetShape shape_;
  const std::size_t strip_count_;
  Row zero_row_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<pixel_memory::PixelBytes> all_;         // every strip made, at most strip_count_
  std::vector<std::uint8_t*> free_;                   // made and not in use; each once held a row of cells
  std::vector<std::atomic<std::uint8_t*>> strip_of_;  // by row of cells, while it holds one
  std::uint32_t next_row_ = 0;                        // the next row of cells to get a strip
  std::uint32_t first_held_ = 0;                      // the lowest row of cells that may still hold one
};

}  // namespace velloquin::export_
