#include "process_supervisor/line_handlers.hpp"

#include "text/white_space.hpp"

namespace velloquin::process_supervisor {

bool FirstLineHandler::operator()(std::string_view line) {
  if (kept_) return false;
  const std::string_view trimmed = text::trim_white_space(line);
  if (trimmed.empty()) return false;
  kept_.emplace(trimmed);
  return true;
}

bool OutputCapture::operator()(std::string_view line) {
  // Captured when size + length + 1 <= limit; put as length < limit - size, which cannot wrap.
  const std::size_t room = kOutputCaptureLimit - text_.size();
  if (line.size() >= room) {
    overflowed_ = true;
    return true;
  }
  text_.append(line);
  text_.push_back('\n');
  return true;
}

}  // namespace velloquin::process_supervisor
