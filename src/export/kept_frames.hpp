#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "image_decode/rgba_image.hpp"
#include "model/geometry/int_rect.hpp"
#include "pixel_memory/pixel_buffer.hpp"
#include "pixel_memory/pixel_memory_budget.hpp"

namespace velloquin::export_ {

// Room for one frame's kept pixels, `width` x 4 bytes a row, in a slab that it shares with other kept
// frames; the slab goes back once every frame in it has been dropped.
struct KeptPixels {
  std::shared_ptr<pixel_memory::PixelBytes> slab;
  std::uint8_t* data = nullptr;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // The frame's reservation of the process budget.
  pixel_memory::PixelShare admission;

  std::uint8_t* row(std::uint32_t y) const { return data + std::size_t{y} * width * 4; }
};

// What the bounds pre-pass keeps of a frame, so that the composition need not decode it again: the keyed
// pixels of the smallest rectangle outside which the key leaves the frame transparent. Whatever the crop
// takes from outside that rectangle is transparent black, as the placement would have made it of a
// transparent pixel.
struct KeptFrame {
  std::filesystem::path canonical_path;
  // As decoded.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Where the pixels lie in the frame; width 0 when the key leaves nothing.
  model::IntRect region;
  // The keyed pixels of the region; they carry their reservation of the process budget.
  KeptPixels pixels;
};

// The frames kept between the two passes, by position. A frame is kept only when its pixels can be
// reserved at once without delaying anyone and the export keeps no more than a quarter of the whole
// budget; the rest are decoded again. Everything kept can be dropped at any time.
class KeptFrames {
 public:
  KeptFrames(pixel_memory::PixelMemoryBudget& budget, std::size_t count);

  // A reservation for `bytes` of kept pixels, or nothing when they are not to be kept.
  std::optional<pixel_memory::PixelReservation> reserve(std::uint64_t bytes);
  // Room for a width x height region, under a reservation from reserve(); any thread.
  KeptPixels room(std::uint32_t width, std::uint32_t height, pixel_memory::PixelReservation reservation);
  // Called by one thread per position.
  void put(std::size_t position, KeptFrame frame) { frames_[position] = std::move(frame); }
  std::optional<KeptFrame> take(std::size_t position);
  void drop_all();

 private:
  pixel_memory::PixelMemoryBudget& budget_;
  const std::uint64_t limit_;
  std::atomic<std::uint64_t> kept_bytes_{0};
  std::vector<std::optional<KeptFrame>> frames_;
  // The slab being filled and how much of it is taken.
  std::mutex slab_mutex_;
  std::shared_ptr<pixel_memory::PixelBytes> slab_;
  std::size_t slab_used_ = 0;
};

}  // namespace velloquin::export_
