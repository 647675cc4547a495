#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace velloquin::pixel_memory {

// Bytes of pixel memory that may be alive at once in the whole process, over all commands: decoded
// images, and what every export holds for its sheet and its frames in flight.
inline constexpr std::uint64_t kProcessPixelMemoryBytes = 2'147'483'648;  // 2 GiB

// One admitted share of a PixelMemoryBudget. It is given back when the last handle to it is dropped:
// decoded images carry their handle with their pixels, so the share lasts as long as those pixels.
class PixelAdmission;
using PixelShare = std::shared_ptr<const PixelAdmission>;
class PixelReservation;

// Admits pixel memory against a fixed capacity, in the order it was asked for: a request waits until
// every earlier request has been admitted (or has given up) and it fits beside what is admitted. A
// request larger than the whole capacity is admitted once nothing else is, so any single piece of work
// runs in the end.
//
// Two kinds of request share the one capacity:
// - admit(): a decode's pixels. A thread that still holds such a share is admitted again at once, beyond
//   the capacity if need be, as it could otherwise wait for pixels that only it can release. A share counts
//   for the thread that admitted it, wherever it goes: handed to another thread, it still lets the
//   admitting thread in at once, so work hands its decoded pixels on only to threads that it then waits
//   for, or that release them while it waits. Threads are told apart by a serial number that no later
//   thread takes, so a share kept past its thread's end lets no new thread in.
// - reserve(): a reservation that a piece of work takes before it allocates, for everything it will hold
//   (an export's sheet, a frame in flight with all its buffers). Its waits can be given up, and decodes
//   made under it (DecodesCovered) are not admitted again. Work must not wait for a reservation while it
//   holds memory that the request ahead of it may need: give back what is held, or wait only where
//   something else of the same work is sure to progress without waiting.
class PixelMemoryBudget {
 public:
  explicit PixelMemoryBudget(std::uint64_t capacity) : capacity_(capacity) {}
  PixelMemoryBudget(const PixelMemoryBudget&) = delete;
  PixelMemoryBudget& operator=(const PixelMemoryBudget&) = delete;

  // Blocks until admitted. The budget must outlive every share it hands out.
  PixelShare admit(std::uint64_t bytes);

  // Waits in order until `bytes` are reserved, or gives up when `give_up()` holds: it is asked when the
  // request starts to wait, whenever the budget changes or wake_waiters() is called, and at least every
  // kGiveUpPoll. Giving up leaves no trace. `give_up` runs under the budget's lock: it must only read.
  std::optional<PixelReservation> reserve(std::uint64_t bytes, const std::function<bool()>& give_up);
  // A reservation only when it fits now and nobody waits: taking it never delays anyone.
  std::optional<PixelReservation> try_reserve(std::uint64_t bytes);
  // Something a waiter's give_up reads has changed.
  void wake_waiters();

  // A new capacity applies to the requests still waiting too.
  void set_capacity(std::uint64_t capacity);
  std::uint64_t capacity() const;
  std::uint64_t admitted() const;
  // The most ever admitted at once since construction or the last reset.
  std::uint64_t peak() const;
  void reset_peak();
  // Requests waiting right now.
  std::size_t waiting() const;

  static constexpr std::chrono::milliseconds kGiveUpPoll{10};

 private:
  friend class PixelAdmission;
  friend class PixelReservation;
  void release(std::uint64_t bytes, std::optional<std::uint64_t> holder);
  bool fits(std::uint64_t bytes) const;
  // Waits under `lock` until `bytes` are this request's turn and fit, or `give_up` holds; true when admitted.
  bool wait_turn(std::unique_lock<std::mutex>& lock, std::uint64_t bytes,
                 const std::function<bool()>* give_up);
  void take(std::uint64_t bytes);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t capacity_;
  std::uint64_t admitted_ = 0;
  std::uint64_t peak_ = 0;
  std::list<std::uint64_t> queue_;  // the waiting requests' ids, oldest first
  std::uint64_t next_id_ = 0;
  std::unordered_map<std::uint64_t, std::size_t> holders_;  // shares held, by the admitting thread's serial
};

class PixelAdmission {
 public:
  // `holder` is the serial of the thread that a decode's share counts for, if any.
  PixelAdmission(PixelMemoryBudget& budget, std::uint64_t bytes, std::optional<std::uint64_t> holder)
      : budget_(&budget), bytes_(bytes), holder_(holder) {}
  PixelAdmission(const PixelAdmission&) = delete;
  PixelAdmission& operator=(const PixelAdmission&) = delete;
  ~PixelAdmission() { budget_->release(bytes_, holder_); }

  std::uint64_t bytes() const { return bytes_; }

 private:
  PixelMemoryBudget* budget_;
  std::uint64_t bytes_;
  std::optional<std::uint64_t> holder_;
};

// Reserved bytes with one owner, given back when it is destroyed; it can give back part of itself early.
class PixelReservation {
 public:
  PixelReservation() = default;
  PixelReservation(PixelReservation&& other) noexcept
      : budget_(std::exchange(other.budget_, nullptr)), bytes_(std::exchange(other.bytes_, 0)) {}
  PixelReservation& operator=(PixelReservation&& other) noexcept;
  PixelReservation(const PixelReservation&) = delete;
  PixelReservation& operator=(const PixelReservation&) = delete;
  ~PixelReservation() { reset(); }

  std::uint64_t bytes() const { return bytes_; }
  // Gives back everything above `bytes` (nothing when it holds no more).
  void shrink_to(std::uint64_t bytes);
  // Takes over another reservation of the same budget (or an empty one).
  void absorb(PixelReservation&& other);
  void reset() { shrink_to(0); }
  // Hands the bytes on to a share that images can carry, as decoded pixels carry theirs.
  PixelShare into_share() &&;

 private:
  friend class PixelMemoryBudget;
  PixelReservation(PixelMemoryBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}

  PixelMemoryBudget* budget_ = nullptr;
  std::uint64_t bytes_ = 0;
};

// While one is alive on a thread, the decodes that thread makes are already paid for by a reservation
// its work holds: they are not admitted again, and their pixels carry no share of their own (they must
// not outlive that reservation).
class DecodesCovered {
 public:
  DecodesCovered();
  ~DecodesCovered();
  DecodesCovered(const DecodesCovered&) = delete;
  DecodesCovered& operator=(const DecodesCovered&) = delete;

 private:
  bool previous_;
};

// The one budget that every decode of the still-image guard and every export is admitted through.
PixelMemoryBudget& process_pixel_budget();

}  // namespace velloquin::pixel_memory
