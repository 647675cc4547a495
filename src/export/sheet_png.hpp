#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_writer.hpp"
#include "platform/ordered_parallel.hpp"

namespace velloquin::export_ {

// Writes the sprite sheet as one PNG while it is still being composed. The sheet is cut into bands of
// rows; once the composition declares rows final, the bands within them are encoded on worker threads
// and written to the file in order (export_png.hpp), so the file decodes to the same image as one
// encoded in a single pass after the composition. Failures are export_failed "The sprite sheet could not
// be written." with the encoder's or the system's text, and "The sprite sheet could not be
// synchronized." when the final flush fails; they are kept until finish(), so the composition's own
// errors, which come first in the export's order, are not overtaken by them.
class SheetPngWriter {
 public:
  // Creates (or truncates) the file and writes the head.
  static Result<std::unique_ptr<SheetPngWriter>> start(const std::filesystem::path& path,
                                                       const image_decode::RgbaImage& sheet,
                                                       platform::ParallelLimits limits);
  // The same for the file `name` inside an open folder.
  static Result<std::unique_ptr<SheetPngWriter>> start(const platform::DirectoryHandle& folder,
                                                       const std::filesystem::path& name,
                                                       const image_decode::RgbaImage& sheet,
                                                       platform::ParallelLimits limits);

  SheetPngWriter(const SheetPngWriter&) = delete;
  SheetPngWriter& operator=(const SheetPngWriter&) = delete;
  // Stops at once: bands not yet encoded never are.
  ~SheetPngWriter();

  // Rows 0 to `rows` - 1 of the sheet will not change any more. Called from one thread.
  void rows_final(std::uint32_t rows);

  // Every row is final: waits for the remaining bands, writes the tail, flushes and closes the file.
  Status finish();

 private:
  static Result<std::unique_ptr<SheetPngWriter>> begin(platform::IoResult<platform::FileWriter> writer,
                                                       const image_decode::RgbaImage& sheet,
                                                       platform::ParallelLimits limits);
  SheetPngWriter(platform::FileWriter writer, const image_decode::RgbaImage& sheet, platform::ParallelLimits limits);
  void run();
  // Waits until band k's rows are final; false once the writer stops.
  bool wait_for_band(std::size_t k);

  platform::FileWriter writer_;
  const image_decode::RgbaImage& sheet_;
  const platform::ParallelLimits limits_;
  const std::uint32_t band_rows_;
  const std::size_t bands_;

  std::mutex mutex_;
  std::condition_variable released_;
  std::uint32_t final_rows_ = 0;
  bool stopped_ = false;

  Status outcome_;
  std::uint32_t adler_ = 1;
  std::thread runner_;
};

// The sheet written in one go, the rows all final from the start.
Status write_sheet_png(const std::filesystem::path& path, const image_decode::RgbaImage& sheet,
                       platform::ParallelLimits limits);

}  // namespace velloquin::export_
