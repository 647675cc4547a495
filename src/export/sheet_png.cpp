/*
 * Encodes a sheet band by band into a PNG file on a runner thread while the caller may still be
 * producing rows. start() creates the file, writes the head and launches run(), where each band
 * waits until rows_final() covers it, is encoded, and is then written in band order.
 * `final_rows_`, `stopped_` and `failure_` are shared under `mutex_`, with `released_` signalling
 * their changes; `outcome_` and `adler_` belong to the run until finish() has joined it. finish()
 * is called once, when all rows are in place.
 */
#include "export/sheet_png.hpp"

#include <algorithm>
#include <variant>

#include "image_encode/export_png.hpp"
#include "image_encode/fast_deflate.hpp"

namespace velloquin::export_ {
namespace {

constexpr std::string_view kSheetWriteMessage = "The sprite sheet could not be written.";
constexpr std::string_view kSheetSyncMessage = "The sprite sheet could not be synchronized.";
// Raw bytes a band holds, about: large enough that restarting the compressor costs nothing noticeable,
// small enough that a sheet of a few frames still spreads over the cores.
constexpr std::size_t kBandBytes = 1 << 20;

AppError sheet_error(std::string_view message, std::string detail) {
  return app_error_with_detail_string(ErrorCode::export_failed, message, std::move(detail));
}

// The writer stopped before a band was encoded: it is being destroyed, or another band failed, whose
// error is then the one answered.
struct Stopped {};

}  // namespace

std::uint32_t SheetPngWriter::band_rows(std::uint32_t width, std::uint32_t height) {
  // Each row carries one filter byte before its 4 bytes a pixel: a width of 1000 gives 4001 bytes
  // a row, and so 262 rows a band.
  const std::size_t stride = std::size_t{width} * 4 + 1;
  // The lower bound of 1 covers rows longer than a whole band and keeps the constructor's division
  // by the band height defined, even for a sheet of height 0.
  return static_cast<std::uint32_t>(
      std::clamp<std::size_t>(kBandBytes / stride, 1, std::max<std::uint32_t>(height, 1)));
}

std::uint64_t SheetPngWriter::working_bytes(std::uint32_t width, std::uint32_t height,
                                            platform::ParallelLimits limits) {
  const std::uint64_t band = (std::uint64_t{width} * 4 + 1) * band_rows(width, height);
  // Deflated into each worker's room for the worst case, then copied into the band's own bytes, which are
  // at most as many.
  const std::uint64_t deflated = image_encode::fast_deflate_bound(band) + 16;
  const std::uint64_t workers = platform::worker_count(limits);
  // An `in_flight` that is 0 or below the worker count is charged as one band for each worker.
  const std::uint64_t in_flight =
      std::max<std::uint64_t>(limits.in_flight != 0 ? limits.in_flight : workers, workers);
  return workers * (image_encode::export_png_band_working_bytes(width) + deflated) + in_flight * deflated;
}

Result<std::unique_ptr<SheetPngWriter>> SheetPngWriter::start(const std::filesystem::path& path,
                                                              const image_decode::RgbaImage& sheet,
                                                              platform::ParallelLimits limits) {
  const std::size_t stride = std::size_t{sheet.width} * 4;
  // The rows are read in place through a reference to `sheet`, so the image must outlive the
  // writer and stay where it is.
  image_encode::PngRows rows{sheet.width, sheet.height,
                             [&sheet, stride](std::uint32_t y) { return sheet.pixels.data() + stride * y; }};
  return start(path, std::move(rows), limits, {});
}

Result<std::unique_ptr<SheetPngWriter>> SheetPngWriter::start(const std::filesystem::path& path,
                                                              image_encode::PngRows sheet,
                                                              platform::ParallelLimits limits,
                                                              std::function<void(std::uint32_t)> written) {
  return begin(platform::FileWriter::create(path), std::move(sheet), limits, std::move(written));
}

Result<std::unique_ptr<SheetPngWriter>> SheetPngWriter::start(const platform::DirectoryHandle& folder,
                                                              const std::filesystem::path& name,
                                                              image_encode::PngRows sheet,
                                                              platform::ParallelLimits limits,
                                                              std::function<void(std::uint32_t)> written) {
  return begin(platform::FileWriter::create_at(folder, name), std::move(sheet), limits, std::move(written));
}

Result<std::unique_ptr<SheetPngWriter>> SheetPngWriter::begin(platform::IoResult<platform::FileWriter> writer,
                                                              image_encode::PngRows sheet,
                                                              platform::ParallelLimits limits,
                                                              std::function<void(std::uint32_t)> written) {
  if (!writer) return fail(sheet_error(kSheetWriteMessage, writer.error().display()));
  const std::vector<std::uint8_t> head = image_encode::export_png_head(sheet.width, sheet.height);
  if (auto put = writer->write(head); !put)
    return fail(sheet_error(kSheetWriteMessage, put.error().display()));
  std::unique_ptr<SheetPngWriter> sheet_writer(
      new SheetPngWriter(std::move(*writer), std::move(sheet), limits, std::move(written)));
  // Started only once the object is complete, since run() uses its members at once. The raw
  // pointer holds because the destructor joins the thread before any member is destroyed.
  sheet_writer->runner_ = std::thread([raw = sheet_writer.get()] { raw->run(); });
  return sheet_writer;
}

// The band count rounds up: 600 rows in bands of 262 make 3 bands, the last of 76 rows. Members
// are initialised in declaration order, so `sheet_` must stay declared before `band_rows_`, and
// that before `bands_`.
SheetPngWriter::SheetPngWriter(platform::FileWriter writer, image_encode::PngRows sheet,
                               platform::ParallelLimits limits, std::function<void(std::uint32_t)> written)
    : writer_(std::move(writer)),
      sheet_(std::move(sheet)),
      written_(std::move(written)),
      limits_(limits),
      band_rows_(band_rows(sheet_.width, sheet_.height)),
      bands_((std::size_t{sheet_.height} + band_rows_ - 1) / band_rows_) {}

SheetPngWriter::~SheetPngWriter() {
  {
    // Changing the flag under the lock keeps a band that has just checked it from missing the
    // notification and blocking the join below.
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  released_.notify_all();
  if (runner_.joinable()) runner_.join();
}

void SheetPngWriter::rows_final(std::uint32_t rows) {
  {
    std::lock_guard lock(mutex_);
    // The maximum keeps a repeated or smaller call from taking back rows that bands were already
    // released for.
    final_rows_ = std::max(final_rows_, rows);
  }
  released_.notify_all();
}

bool SheetPngWriter::wait_for_band(std::size_t k) {
  // Cut at the height because the last band may be short: with 600 rows and bands of 262, band 2
  // waits for row count 600, not 786.
  const std::uint32_t end = std::min<std::uint64_t>(std::uint64_t{band_rows_} * (k + 1), sheet_.height);
  std::unique_lock lock(mutex_);
  released_.wait(lock, [&] { return stopped_ || final_rows_ >= end; });
  // A stop wins even when the rows are final, so bands that get here after a failure are not
  // encoded.
  return !stopped_;
}

void SheetPngWriter::record_failure(AppError error) {
  {
    std::lock_guard lock(mutex_);
    if (!failure_) failure_ = std::move(error);
    stopped_ = true;
  }
  released_.notify_all();
}

std::optional<AppError> SheetPngWriter::failure() const {
  std::lock_guard lock(mutex_);
  return failure_;
}

void SheetPngWriter::run() {
  using Outcome = std::variant<Stopped, AppError>;
  auto produce = [&](std::size_t k) -> std::expected<image_encode::PngBand, Outcome> {
    if (!wait_for_band(k)) return std::unexpected(Outcome(Stopped{}));
    const std::uint32_t first = static_cast<std::uint32_t>(k) * band_rows_;
    const std::uint32_t rows = std::min(band_rows_, sheet_.height - first);
    // The last argument is true for the final band alone: the bands together form one compressed
    // stream, which may end only there.
    auto band = image_encode::encode_export_png_band(sheet_, first, rows, k + 1 == bands_);
    if (!band) {
      // Every band before this one may be waiting for rows that only this one's would have freed.
      record_failure(sheet_error(kSheetWriteMessage, band.error()));
      // The text can be moved here only because the record above has already taken its copy.
      return std::unexpected(Outcome(sheet_error(kSheetWriteMessage, std::move(band.error()))));
    }
    return std::move(*band);
  };
  auto commit = [&](std::size_t k, image_encode::PngBand&& band) -> std::expected<void, Outcome> {
    if (auto put = writer_.write(band.bytes); !put) {
      // The bands after this one wait for rows that the composition can only make once this one is
      // written: they stop now.
      record_failure(sheet_error(kSheetWriteMessage, put.error().display()));
      return std::unexpected(Outcome(sheet_error(kSheetWriteMessage, put.error().display())));
    }
    // The PNG's zlib stream closes with one Adler-32 over all the raw rows, so the bands' own sums
    // are joined in file order, each with its length.
    adler_ = image_encode::combine_band_adler(adler_, band.adler, band.length);
    // Reported only after the write has succeeded, since the receiver may then drop the rows.
    if (written_) {
      written_(static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{band_rows_} * (k + 1), sheet_.height)));
    }
    return {};
  };
  try {
    (void)platform::run_in_order<image_encode::PngBand, Outcome>(bands_, limits_, produce, commit);
  } catch (const std::exception& e) {
    // Nothing may leave this thread; the export answers it as a failed write.
    record_failure(sheet_error(kSheetWriteMessage, e.what()));
  } catch (...) {
    record_failure(sheet_error(kSheetWriteMessage, "the encoder stopped"));
  }
  // The first band to fail is the answer, whichever band the order came to first.
  if (auto failed = failure()) outcome_ = fail(std::move(*failed));
}

Status SheetPngWriter::finish() {
  // Releases the bands that still wait; without it the join below could block for ever.
  rows_final(sheet_.height);
  runner_.join();
  // The join puts the runner's unlocked writes to `outcome_` and `adler_` before these reads. A
  // failed run returns here, so the file gets no tail.
  if (!outcome_) return outcome_;
  if (auto written = writer_.write(image_encode::export_png_tail(adler_)); !written) {
    return fail(sheet_error(kSheetWriteMessage, written.error().display()));
  }
  // The sync needs the file still open, so it comes between the tail and the close.
  if (auto synced = writer_.sync(); !synced)
    return fail(sheet_error(kSheetSyncMessage, synced.error().display()));
  if (auto closed = writer_.close(); !closed)
    return fail(sheet_error(kSheetWriteMessage, closed.error().display()));
  return {};
}

Status write_sheet_png(const std::filesystem::path& path, const image_decode::RgbaImage& sheet,
                       platform::ParallelLimits limits) {
  auto writer = SheetPngWriter::start(path, sheet, limits);
  if (!writer) return fail(std::move(writer.error()));
  // No band is encoded before this call, as finish() is what declares the rows final here.
  return (*writer)->finish();
}

}  // namespace velloquin::export_
