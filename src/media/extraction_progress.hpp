#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "model/results/progress_event.hpp"

// FFmpeg's progress lines and what an extraction reports of them.
namespace velloquin::media {

// The progress time of one line of FFmpeg's "-progress" output, in seconds:
// - "out_time_us=<v>" and "out_time_ms=<v>": v as a decimal number over 1,000,000 (both keys carry
//   microseconds);
// - "out_time=<h>:<m>:<s>": the first three pieces as decimal numbers, h × 3600 + m × 60 + s.
// Key and value are split at the first "=" and used as they stand (no trimming, case counts). Any
// other line, a value that does not parse (N/A) and a time that is not finite give nothing.
std::optional<double> parse_progress_time(std::string_view line);

// Where the progress of one extraction goes, on the extracting thread: the "velloquin://progress"
// event for extract_frames, the batch job's forwarder for a batch job's extraction.
using ExtractionProgressSink = std::function<void(model::ProgressEvent&&)>;

// The line handler of an extraction's FFmpeg run. For each line with a progress time t it sends an
// "extract" record: t clamped to 0..duration, completed = min(round(planned × clamped ÷ duration),
// planned), total = planned, percent = clamped ÷ duration × 100 and "Extracting at {:.1}s of
// {:.1}s.". Only a time above the best seen so far counts as progress, so FFmpeg must keep
// advancing its time to stay alive.
class ExtractionProgressHandler {
 public:
  // `duration` is above 0 and `planned` at least 1 (the extraction plan saw to both).
  ExtractionProgressHandler(std::string job_id, double duration, std::uint64_t planned,
                            const ExtractionProgressSink& sink)
      : job_id_(std::move(job_id)), duration_(duration), planned_(planned), sink_(sink) {}

  bool operator()(std::string_view line);

 private:
  std::string job_id_;
  double duration_;
  std::uint64_t planned_;
  const ExtractionProgressSink& sink_;
  double best_ = -1.0;
};

// The record of one progress time (already clamped or not).
model::ProgressEvent extraction_progress_event(std::string job_id, double time, double duration,
                                               std::uint64_t planned);

// The last record of an extraction: completed = total = the frames listed, 100 %, "Extracted {} frames.".
model::ProgressEvent extraction_finished_event(std::string job_id, std::uint64_t frames);

}  // namespace velloquin::media
