#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace velloquin::image_decode {

// Bytes of decoded pixels that may be alive at once in the whole process, over all commands.
inline constexpr std::uint64_t kProcessPixelMemoryBytes = 2'147'483'648;  // 2 GiB

// One admitted share of a PixelMemoryBudget. It is given back when the last handle to it is dropped:
// decoded images carry their handle with their pixels, so the share lasts as long as those pixels.
class PixelAdmission;
using PixelShare = std::shared_ptr<const PixelAdmission>;

// Admits pixel memory against a fixed capacity, first come first served: a request waits until it fits
// beside what is admitted and every earlier request has been admitted. A request larger than the whole
// capacity is admitted once nothing else is, so a single decode always runs. A thread that still holds a
// share it was admitted is admitted again at once, beyond the capacity if need be: it could otherwise wait
// for pixels that only it can release.
//
// A thread must not wait for another thread's decode while it holds pixels that the other may need to fit
// (for example results handed on in order while the earlier item still waits): hand such results on
// without their decoded images.
class PixelMemoryBudget {
 public:
  explicit PixelMemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}
  PixelMemoryBudget(const PixelMemoryBudget&) = delete;
  PixelMemoryBudget& operator=(const PixelMemoryBudget&) = delete;

  // Blocks until admitted. The budget must outlive every share it hands out.
  PixelShare admit(std::uint64_t bytes);

  // A new capacity applies to the requests still waiting too.
  void set_capacity(std::uint64_t capacity);
  std::uint64_t capacity() const;
  std::uint64_t admitted() const;
  // The most ever admitted at once since construction or the last reset.
  std::uint64_t peak() const;
  void reset_peak();
  // Requests waiting right now.
  std::size_t waiting() const;

 private:
  friend class PixelAdmission;
  void release(std::uint64_t bytes, std::thread::id owner);
  bool fits(std::uint64_t bytes) const;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t capacity_;
  std::uint64_t admitted_ = 0;
  std::uint64_t peak_ = 0;
  std::uint64_t next_ticket_ = 0;
  std::uint64_t serving_ = 0;
  std::unordered_map<std::thread::id, std::size_t> holders_;
};

class PixelAdmission {
 public:
  PixelAdmission(PixelMemoryBudget& budget, std::uint64_t bytes, std::thread::id owner)
      : budget_(&budget), bytes_(bytes), owner_(owner) {}
  PixelAdmission(const PixelAdmission&) = delete;
  PixelAdmission& operator=(const PixelAdmission&) = delete;
  ~PixelAdmission() { budget_->release(bytes_, owner_); }

  std::uint64_t bytes() const { return bytes_; }

 private:
  PixelMemoryBudget* budget_;
  std::uint64_t bytes_;
  std::thread::id owner_;
};

// The one budget every decode of the still-image guard is admitted through.
PixelMemoryBudget& process_pixel_budget();

}  // namespace velloquin::image_decode
