/*
 * Runs FFprobe on a file and turns its JSON report into a VideoInfo. Control passes through a
 * chain of checks (start, supervision, exit status, output size, parsing), each ending in its own
 * error, and only a readable report reaches the derivation. That step takes the first video stream
 * and fills gaps with fallbacks, so missing or malformed numbers become 0 or an absent estimate
 * and do not fail the inspection.
 */
#include "media/video_probe.hpp"

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>

#include "media/decimal_number.hpp"
#include "model/probe/probe_json.hpp"
#include "platform/process/child_process.hpp"
#include "process_supervisor/line_handlers.hpp"
#include "process_supervisor/run_supervised_process.hpp"
#include "state/cancel_flag.hpp"

namespace velloquin::media {
namespace {

using process_supervisor::ProcessRunError;

AppError inspection_failed(std::string_view message) {
  return error::new_app_error(ErrorCode::inspection_failed, message);
}

AppError inspection_failed(std::string_view message, std::string detail) {
  return error::app_error_with_detail_string(ErrorCode::inspection_failed, message, std::move(detail));
}

// A number from the report, or 0. Infinities and NaN count as not parsing: the reply could not
// carry them as numbers, and no real video lasts forever.
double finite_or_zero(std::optional<double> value) {
  return value && std::isfinite(*value) ? *value : 0.0;
}

// Converting a double outside the target's range is undefined behaviour, so both ends are handled
// before the cast.
std::uint64_t rounded_count(double value) {
  const double rounded = std::round(value);
  // 2^64 as a double; anything at or above it saturates.
  constexpr double kLimit = 18446744073709551616.0;
  // Written as a negation so that NaN, for which every ordered comparison is false, also gives 0.
  if (!(rounded >= 0.0)) return 0;
  if (rounded >= kLimit) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(rounded);
}

}  // namespace

// Examples: 30000/1001 gives about 29.97, and 25 without a slash gives 25, because substr up to
// npos takes the whole text and the denominator defaults to 1.
double parse_rate_ratio(std::string_view text) {
  const std::size_t slash = text.find('/');
  const std::string_view numerator_text = text.substr(0, slash);
  std::optional<std::string_view> denominator_text;
  if (slash != std::string_view::npos) {
    std::string_view rest = text.substr(slash + 1);
    denominator_text = rest.substr(0, rest.find('/'));
  }
  const double numerator = parse_decimal_float(numerator_text).value_or(0.0);
  const double denominator = denominator_text ? parse_decimal_float(*denominator_text).value_or(1.0) : 1.0;
  // Covers 0/0, whose rate becomes 0 and so rules out a frame estimate based on it.
  if (denominator == 0.0) return 0.0;
  const double rate = numerator / denominator;
  return std::isfinite(rate) ? rate : 0.0;
}

Result<model::VideoInfo> video_info_from_probe_result(const model::ProbeResult& report) {
  const model::ProbeStream* video = nullptr;
  for (const model::ProbeStream& stream : report.streams) {
    if (stream.codec_type && *stream.codec_type == "video") {
      video = &stream;
      break;
    }
  }
  if (video == nullptr) {
    return fail(error::new_app_error(ErrorCode::unsupported_media, "The selected file has no video stream."));
  }

  model::VideoInfo info;
  // The last branch is reached only when the stream has no duration, so it serves as the empty
  // value. All branches name existing objects of one type, so the reference binds without a copy.
  const std::optional<std::string>& duration =
      video->duration ? video->duration : (report.format ? report.format->duration : video->duration);
  info.durationSeconds = duration ? finite_or_zero(parse_decimal_float(*duration)) : 0.0;
  info.width = video->width.value_or(0);
  info.height = video->height.value_or(0);
  info.frameRateLabel = video->avg_frame_rate ? *video->avg_frame_rate
                        : video->r_frame_rate ? *video->r_frame_rate
                                              : std::string("0/1");
  info.frameRate = parse_rate_ratio(info.frameRateLabel);
  // A count that does not parse leaves the estimate absent, just as a missing one does, so the
  // calculation below still gets its turn.
  if (video->nb_frames) info.estimatedFrameCount = parse_decimal_u64(*video->nb_frames);
  // Example: 10.01 seconds at 30000/1001 frames a second gives 300. A zero on either side means
  // unknown, and the estimate stays absent where a count of 0 would mislead.
  if (!info.estimatedFrameCount && info.durationSeconds > 0.0 && info.frameRate > 0.0) {
    info.estimatedFrameCount = rounded_count(info.durationSeconds * info.frameRate);
  }
  info.codec = video->codec_name ? *video->codec_name : std::string("unknown");
  return info;
}

Result<model::VideoInfo> probe_video(const std::filesystem::path& path,
                                     const process_supervisor::ProcessRunOptions& options) {
  const std::array<std::string, 7> arguments{
      "-v", "error", "-print_format", "json", "-show_streams", "-show_format", path.native()};
  auto child = platform::start_child_process("ffprobe", arguments);
  // Any failure to start is reported as a missing tool; the detail carries the actual cause.
  if (!child) {
    return fail(error::app_error_with_detail_string(ErrorCode::ffprobe_missing, kFfprobeMissingMessage,
                                                    child.error().display()));
  }

  // Passed by reference below, so that the text collected during the run is still here to be
  // parsed after it.
  process_supervisor::OutputCapture capture;
  // Nobody can cancel an inspection: the flag is its own and never set.
  auto run = process_supervisor::run_supervised_process(std::move(*child), state::CancelFlag(), options,
                                                        std::ref(capture));
  if (!run) {
    // Io leaves the switch for the general message below, which adds the error's text; the other
    // two kinds are fully described by their messages.
    switch (run.error().kind) {
      case ProcessRunError::Kind::Cancelled:
        return fail(inspection_failed("FFprobe inspection was cancelled."));
      case ProcessRunError::Kind::TimedOut:
        return fail(inspection_failed("FFprobe stopped responding while inspecting this video."));
      case ProcessRunError::Kind::Io:
        break;
    }
    return fail(inspection_failed("FFprobe did not exit cleanly.", run.error().io_text()));
  }
  // The exit status comes first: after a failed run the tool's own error output explains more than
  // whatever report it managed to print.
  if (!run->success()) {
    return fail(inspection_failed("FFprobe could not inspect this video.", std::move(run->stderr_tail)));
  }
  // Must stand before the parsing, so that a report over the limit is named as such and not as
  // unreadable.
  if (capture.overflowed()) {
    return fail(inspection_failed("FFprobe returned more inspection data than Velloquin permits.",
                                  "limit=" + std::to_string(process_supervisor::kOutputCaptureLimit)));
  }
  auto report = model::probe_result_from_json_text(capture.text());
  if (!report)
    return fail(inspection_failed("FFprobe returned an unreadable response.", report.error().text()));
  return video_info_from_probe_result(*report);
}

}  // namespace velloquin::media
