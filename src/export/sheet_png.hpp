#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "error/app_error.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_encode/export_png.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_writer.hpp"
#include "platform/threads/ordered_parallel.hpp"

namespace velloquin::export_ {

// Writes the sprite sheet as one PNG while it is still being composed. The sheet is cut into bands of
// rows; once the composition declares rows final, the bands within them are encoded on worker threads
// and written to the file in order (export_png.hpp), so the file decodes to the same image as one
// encoded in a single pass after the composition. Failures are export_failed "The sprite sheet could not
// be written." with the encoder's or the system's text, and "The sprite sheet could not be
// synchronized." when the final flush fails.
//
// A band that fails ends the writer at once: no band waits any more for rows to become final, and
// failure() answers the error from then on, so that a composition waiting for rows that only a written
// band would free (SheetRows) can stop and answer it; finish() answers it too.
class SheetPngWriter {
 public:
  // Creates (or truncates) the file and writes the head.
  static Result<std::unique_ptr<SheetPngWriter>> start(const std::filesystem::path& path,
                                                       const image_decode::RgbaImage& sheet,
                                                       platform::ParallelLimits limits);
  // The same for a sheet whose rows are not in one image (SheetRows); `written(y)` is told, from the
  // writer's thread, each time rows 0 to y - 1 are in the file, so that the rows may be let go.
  static Result<std::unique_ptr<SheetPngWriter>> start(const std::filesystem::path& path,
                                                       image_encode::PngRows sheet, platform::ParallelLimits limits,
                                                       std::function<void(std::uint32_t)> written);
  // The same for the file `name` inside an open folder.
  static Result<std::unique_ptr<SheetPngWriter>> start(const platform::DirectoryHandle& folder,
                                                       const std::filesystem::path& name, image_encode::PngRows sheet,
                                                       platform::ParallelLimits limits,
                                                       std::function<void(std::uint32_t)> written);

  // The rows of a band for a sheet of this width (what the writer's bands hold back of the sheet).
  static std::uint32_t band_rows(std::uint32_t width, std::uint32_t height);
  // What the writer holds at most besides the sheet's rows: the bands being encoded, with their
  // compressor state, and the encoded bands waiting their turn to be written.
  static std::uint64_t working_bytes(std::uint32_t width, std::uint32_t height, platform::ParallelLimits limits);

  SheetPngWriter(const SheetPngWriter&) = delete;
  SheetPngWriter& operator=(const SheetPngWriter&) = delete;
  // Stops at once: bands not yet encoded never are.
  ~SheetPngWriter();

  // Rows 0 to `rows` - 1 of the sheet will not change any more. Called from one thread.
  void rows_final(std::uint32_t rows);

  // Every row is final: waits for the remaining bands, writes the tail, flushes and closes the file.
  Status finish();

  // The error of the first band that failed, once one has; from any thread.
  std::optional<AppError> failure() const;

 private:
  static Result<std::unique_ptr<SheetPngWriter>> begin(platform::IoResult<platform::FileWriter> writer,
                                                       image_encode::PngRows sheet, platform::ParallelLimits limits,
                                                       std::function<void(std::uint32_t)> written);
  SheetPngWriter(platform::FileWriter writer, image_encode::PngRows sheet, platform::ParallelLimits limits,
                 std::function<void(std::uint32_t)> written);
  void run();
  // Waits until band k's rows are final; false once the writer stops or a band has failed.
  bool wait_for_band(std::size_t k);
  // Keeps the first failure and wakes every band that waits.
  void record_failure(AppError error);

  platform::FileWriter writer_;
  const image_encode::PngRows sheet_;
  const std::function<void(std::uint32_t)> written_;
  const platform::ParallelLimits limits_;
  const std::uint32_t band_rows_;
  const std::size_t bands_;

  mutable std::mutex mutex_;
  std::condition_variable released_;
  std::uint32_t final_rows_ = 0;
  // Set by the destructor, or by the first failure: no band waits once it is.
  bool stopped_ = false;
  std::optional<AppError> failure_;

  Status outcome_;
  std::uint32_t adler_ = 1;
  std::thread runner_;
};

// The sheet written in one go, the rows all final from the start.
Status write_sheet_png(const std::filesystem::path& path, const image_decode::RgbaImage& sheet,
                       platform::ParallelLimits limits);

}  // namespace velloquin::export_
