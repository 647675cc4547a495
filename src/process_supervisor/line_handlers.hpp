#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Two line handlers for run_supervised_process.
namespace velloquin::process_supervisor {

// Keeps the first line that is not empty once Unicode white space is trimmed from both ends (the
// trimmed text). Only the line it keeps counts as progress.
class FirstLineHandler {
 public:
  bool operator()(std::string_view line);
  const std::optional<std::string>& kept() const { return kept_; }

 private:
  std::optional<std::string> kept_;
};

// The largest capture OutputCapture holds: 4 MiB.
inline constexpr std::size_t kOutputCaptureLimit = 4'194'304;

// Captures the lines, each followed by a line feed, as long as the capture stays within
// kOutputCaptureLimit; a line that would pass it is dropped and marks the capture as overflowed
// (for good; a later line that still fits is captured all the same). Every line counts as progress.
class OutputCapture {
 public:
  bool operator()(std::string_view line);
  const std::string& text() const { return text_; }
  std::string take_text() { return std::move(text_); }
  bool overflowed() const { return overflowed_; }

 private:
  std::string text_;
  bool overflowed_ = false;
};

}  // namespace velloquin::process_supervisor
