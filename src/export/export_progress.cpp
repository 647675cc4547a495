/*
 * Turns frame counts into a percentage and a message.
 */
#include "export/export_progress.hpp"

#include <fmt/format.h>

namespace velloquin::export_ {

double progress_percent(std::uint64_t completed, std::uint64_t total) {
  if (total == 0) return 0.0;
  // Converted before dividing, as integer division would give 0 until the end: 3 of 8 is 37.5.
  return static_cast<double>(completed) / static_cast<double>(total) * 100.0;
}

std::string composed_frame_message(std::uint64_t completed, std::uint64_t total) {
  return fmt::format("Composed frame {} of {}.", completed, total);
}

}  // namespace velloquin::export_
