#include "export/sheet_png.hpp"

#include <algorithm>

#include "image_encode/export_png.hpp"
#include "platform/file_writer.hpp"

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

}  // namespace

Status write_sheet_png(const std::filesystem::path& path, const image_decode::RgbaImage& sheet,
                       platform::ParallelLimits limits) {
  const std::size_t stride = std::size_t{sheet.width} * 4 + 1;
  const std::uint32_t band_rows =
      static_cast<std::uint32_t>(std::clamp<std::size_t>(kBandBytes / std::max<std::size_t>(stride, 1), 1,
                                                         std::max<std::uint32_t>(sheet.height, 1)));
  const std::size_t bands = sheet.height == 0 ? 1 : (std::size_t{sheet.height} + band_rows - 1) / band_rows;

  auto writer = platform::FileWriter::create(path);
  if (!writer) return fail(sheet_error(kSheetWriteMessage, writer.error().display()));
  const std::vector<std::uint8_t> head = image_encode::export_png_head(sheet.width, sheet.height);
  if (auto written = writer->write(head); !written) return fail(sheet_error(kSheetWriteMessage, written.error().display()));

  std::uint32_t adler = 1;
  auto produce = [&](std::size_t k) -> Result<image_encode::PngBand> {
    const std::uint32_t first = static_cast<std::uint32_t>(k) * band_rows;
    const std::uint32_t rows = std::min(band_rows, sheet.height - first);
    auto band = image_encode::encode_export_png_band(sheet, first, rows, k + 1 == bands);
    if (!band) return fail(sheet_error(kSheetWriteMessage, std::move(band.error())));
    return std::move(*band);
  };
  auto commit = [&](std::size_t, image_encode::PngBand&& band) -> Status {
    if (auto written = writer->write(band.bytes); !written) {
      return fail(sheet_error(kSheetWriteMessage, written.error().display()));
    }
    adler = image_encode::combine_band_adler(adler, band.adler, band.length);
    return {};
  };
  if (auto encoded = platform::run_in_order<image_encode::PngBand, AppError>(bands, limits, produce, commit);
      !encoded) {
    return encoded;
  }

  if (auto written = writer->write(image_encode::export_png_tail(adler)); !written) {
    return fail(sheet_error(kSheetWriteMessage, written.error().display()));
  }
  if (auto synced = writer->sync(); !synced) return fail(sheet_error(kSheetSyncMessage, synced.error().display()));
  if (auto closed = writer->close(); !closed) return fail(sheet_error(kSheetWriteMessage, closed.error().display()));
  return {};
}

}  // namespace velloquin::export_
