// Arbitrary bytes as FFprobe's standard output, through what inspection does with it: the lossy
// decoding of each line, the 4 MiB capture, the report reader and the VideoInfo derivation. Besides
// crashes it checks that the decoded text is UTF-8 and that every number of the result is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "limits/lossy_text.hpp"
#include "limits/utf8.hpp"
#include "media/decimal_number.hpp"
#include "media/video_probe.hpp"
#include "model/probe/probe_json.hpp"
#include "process_supervisor/line_handlers.hpp"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  velloquin::process_supervisor::OutputCapture capture;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string line = velloquin::limits::lossy_utf8(bytes.substr(start, end - start));
    check(velloquin::limits::utf8::is_valid(line));
    capture(line);
    start = end + 1;
  }
  if (auto report = velloquin::model::probe_result_from_json_text(capture.text())) {
    if (auto info = velloquin::media::video_info_from_probe_result(*report)) {
      check(std::isfinite(info->durationSeconds));
      check(std::isfinite(info->frameRate));
    }
  }
  const double rate = velloquin::media::parse_rate_ratio(bytes);
  check(std::isfinite(rate));
  (void)velloquin::media::parse_decimal_float(bytes);
  (void)velloquin::media::parse_decimal_u64(bytes);
  return 0;
}
