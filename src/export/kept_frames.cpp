#include "export/kept_frames.hpp"

namespace velloquin::export_ {
namespace {

// Kept pixels go into slabs of this size, which the pixel buffer pool maps in large pages: a frame's kept
// region is a few hundred KiB, and a few hundred of them as buffers of their own are that many fresh small
// pages, each of which costs far more to touch the first time than to fill (on a virtual machine, ten
// times more). A slab is filled in order; what its last region leaves unfilled is at most an eighth of it,
// since a larger region gets a buffer of its own.
constexpr std::size_t kSlabBytes = std::size_t{8} << 20;
constexpr std::size_t kLargestInSlab = kSlabBytes / 8;
// Each region starts on a cache line.
constexpr std::size_t kRegionAlign = 64;

}  // namespace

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

KeptPixels KeptFrames::room(std::uint32_t width, std::uint32_t height,
                            pixel_memory::PixelReservation reservation) {
  KeptPixels pixels;
  pixels.width = width;
  pixels.height = height;
  const std::size_t bytes = std::size_t{width} * height * 4;
  if (bytes == 0) {
    // Nothing visible: nothing to hold.
  } else if (bytes > kLargestInSlab) {
    pixels.slab = std::make_shared<pixel_memory::PixelBytes>();
    pixels.slab->resize(bytes);
    pixels.data = pixels.slab->data();
  } else {
    const std::size_t taken = (bytes + kRegionAlign - 1) / kRegionAlign * kRegionAlign;
    std::lock_guard lock(slab_mutex_);
    if (!slab_ || kSlabBytes - slab_used_ < taken) {
      slab_ = std::make_shared<pixel_memory::PixelBytes>();
      slab_->resize(kSlabBytes);
      slab_used_ = 0;
    }
    pixels.slab = slab_;
    pixels.data = slab_->data() + slab_used_;
    slab_used_ += taken;
  }
  pixels.admission = std::move(reservation).into_share();
  return pixels;
}

std::optional<KeptFrame> KeptFrames::take(std::size_t position) {
  std::optional<KeptFrame> frame = std::move(frames_[position]);
  frames_[position].reset();
  return frame;
}

void KeptFrames::drop_all() {
  for (std::optional<KeptFrame>& frame : frames_) frame.reset();
  std::lock_guard lock(slab_mutex_);
  slab_.reset();
}

}  // namespace velloquin::export_
