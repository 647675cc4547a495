/*
 * Turns FFmpeg's progress lines into progress records. The handler parses a line, sends a record
 * to the sink for each time it finds, and answers whether that time went beyond the best so far;
 * that best time is the only state that changes between lines. The finishing record is built
 * separately, once the real number of frames is known.
 */
#include "media/extraction_progress.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "media/decimal_number.hpp"

namespace velloquin::media {
namespace {

// parse_decimal_float accepts "inf" and "nan", which must not reach the arithmetic or the best
// time.
std::optional<double> finite_number(std::string_view text) {
  const std::optional<double> value = parse_decimal_float(text);
  if (!value || !std::isfinite(*value)) return std::nullopt;
  return value;
}

// "h:m:s"; pieces after the third are ignored.
std::optional<double> clock_time(std::string_view value) {
  const std::size_t first = value.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = value.find(':', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view rest = value.substr(second + 1);
  const std::optional<double> hours = finite_number(value.substr(0, first));
  const std::optional<double> minutes = finite_number(value.substr(first + 1, second - first - 1));
  const std::optional<double> seconds = finite_number(rest.substr(0, rest.find(':')));
  if (!hours || !minutes || !seconds) return std::nullopt;
  // "00:01:30.5" gives 60 + 0 + 30.5 = 90.5 seconds.
  const double time = (*minutes * 60.0 + *hours * 3600.0) + *seconds;
  // Finite pieces can still overflow when multiplied, as 1e308 hours would.
  if (!std::isfinite(time)) return std::nullopt;
  return time;
}

std::uint64_t saturating_count(double value) {
  // 2^64 as a double; anything at or above it saturates.
  constexpr double kLimit = 18446744073709551616.0;
  // Written as a negation so that NaN gives 0 as well; converting NaN or an out-of-range double to
  // an integer is undefined.
  if (!(value >= 0.0)) return 0;
  if (value >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(value);
}

}  // namespace

std::optional<double> parse_progress_time(std::string_view line) {
  const std::size_t equals = line.find('=');
  if (equals == std::string_view::npos) return std::nullopt;
  const std::string_view key = line.substr(0, equals);
  const std::string_view value = line.substr(equals + 1);
  if (key == "out_time_us" || key == "out_time_ms") {
    const std::optional<double> micros = finite_number(value);
    if (!micros) return std::nullopt;
    return *micros / 1'000'000.0;
  }
  if (key == "out_time") return clock_time(value);
  return std::nullopt;
}

model::ProgressEvent extraction_progress_event(std::string job_id, double time, double duration,
                                               std::uint64_t planned) {
  // Needs a duration above 0, for the clamp and for the divisions below. With 200 planned frames,
  // 3 s of 12 s gives 50 completed and 25 percent.
  const double clamped = std::clamp(time, 0.0, duration);
  // Above 2^53 the conversion of `planned` to double may round up, so the result is capped at
  // `planned` afterwards.
  const std::uint64_t estimate =
      saturating_count(std::round(static_cast<double>(planned) * (clamped / duration)));
  return model::ProgressEvent{
      .jobId = std::move(job_id),
      .phase = std::string(model::kExtractProgressPhase),
      .completed = std::min(estimate, planned),
      .total = planned,
      .percent = clamped / duration * 100.0,
      .message = fmt::format("Extracting at {:.1f}s of {:.1f}s.", clamped, duration),
  };
}

// The total is the real count here, so it may differ from the planned total of the earlier
// records.
model::ProgressEvent extraction_finished_event(std::string job_id, std::uint64_t frames) {
  return model::ProgressEvent{
      .jobId = std::move(job_id),
      .phase = std::string(model::kExtractProgressPhase),
      .completed = frames,
      .total = frames,
      .percent = 100.0,
      .message = fmt::format("Extracted {} frames.", frames),
  };
}

bool ExtractionProgressHandler::operator()(std::string_view line) {
  const std::optional<double> time = parse_progress_time(line);
  if (!time) return false;
  // Saved before the update, or the comparison at the end could never be true. The best time
  // starts at -1, so a first time of 0 counts as progress, while a second 0 sends a record but
  // answers false.
  const double previous_best = best_;
  if (*time > best_) best_ = *time;
  sink_(extraction_progress_event(job_id_, *time, duration_, planned_));
  return *time > previous_best;
}

}  // namespace velloquin::media
