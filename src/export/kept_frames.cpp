#include "export/kept_frames.hpp"

namespace velloquin::export_ {

KeptFrames::KeptFrames(pixel_memory::PixelMemoryBudget& budget, std::size_t count)
    : budget_(budget), limit_(budget.capacity() / 4), frames_(count) {}

std::optional<pixel_memory::PixelReservation> KeptFrames::reserve(std::uint64_t bytes) {
  // Counted before the budget is asked, so that frames measured at once cannot pass the limit together.
  const std::uint64_t before = kept_bytes_.fetch_add(bytes);
  if (before + bytes > limit_) {
    kept_bytes_.fetch_sub(bytes);
    return std::nullopt;
  }
  auto reservation = budget_.try_reserve(bytes);
  if (!reservation) kept_bytes_.fetch_sub(bytes);
  return reservation;
}

std::optional<KeptFrame> KeptFrames::take(std::size_t position) {
  std::optional<KeptFrame> frame = std::move(frames_[position]);
  frames_[position].reset();
  return frame;
}

void KeptFrames::drop_all() {
  for (std::optional<KeptFrame>& frame : frames_) frame.reset();
}

}  // namespace velloquin::export_
