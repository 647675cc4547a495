#include "pixel_memory/pixel_buffer_pool.hpp"

#include <algorithm>
#include <bit>
#include <condition_variable>
#include <iterator>
#include <limits>
#include <mutex>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) && __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#define VELLOQUIN_POISON(address, size) ASAN_POISON_MEMORY_REGION(address, size)
#define VELLOQUIN_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION(address, size)
#else
#define VELLOQUIN_POISON(address, size) ((void)(address), (void)(size))
#define VELLOQUIN_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#include "pixel_memory/pixel_memory_budget.hpp"
#include "platform/page_mapping.hpp"

namespace velloquin::pixel_memory {
namespace {

using Clock = std::chrono::steady_clock;

// A kept buffer serves a request of at least this fraction of its size.
constexpr std::size_t kMaxServedMultiple = 4;

// Carved buffers come out of rooms of this size, each of large pages as they are touched.
constexpr std::size_t kCarvedRoomBytes = std::size_t{64} << 20;
constexpr std::size_t kSmallPage = 4096;
#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer each carved buffer ends in a page that is never addressable, so that an
// overrun of its last byte is caught before it reaches the next buffer.
constexpr std::size_t kCarvedRedZone = kSmallPage;
#else
constexpr std::size_t kCarvedRedZone = 0;
#endif

// Whole small pages, an eighth more than was asked for at most: a carved buffer goes back on its own.
std::size_t carved_class(std::size_t bytes) {
  const std::size_t step = std::max<std::size_t>(std::bit_floor(bytes) / 8, kSmallPage);
  return (bytes + step - 1) / step * step + kCarvedRedZone;
}

// Under the address sanitizer a buffer is addressable only as far as it was asked for, and a kept buffer
// not at all, so that overruns and uses after free are caught as they would be on the heap.
void* hand_out(void* buffer, std::size_t bytes, std::size_t size) {
  VELLOQUIN_UNPOISON(buffer, bytes);
  VELLOQUIN_POISON(static_cast<unsigned char*>(buffer) + bytes, size - bytes);
  return buffer;
}

struct KeptBuffer {
  void* buffer;
  std::size_t size;
  // The thread that freed it, whose caches may still hold its lines.
  std::thread::id freed_by{};
};

void unmap(void* buffer, std::size_t size) noexcept {
  VELLOQUIN_UNPOISON(buffer, size);
  platform::unmap_pages(buffer, size);
}

void give_back(const std::vector<KeptBuffer>& buffers) noexcept {
  for (const KeptBuffer& kept : buffers) unmap(kept.buffer, kept.size);
}

class BufferPool {
 public:
  void* allocate(std::size_t bytes) {
    const std::size_t size = pooled_buffer_class(bytes);
    std::vector<KeptBuffer> surplus;
    {
      std::lock_guard lock(mutex_);
      if (void* kept = take_kept_locked(bytes, size)) return kept;
      in_use_ += size;
      surplus = take_oldest_beyond_locked(limit_locked());
    }
    give_back(surplus);
    void* buffer = platform::map_pages(size);
    std::lock_guard lock(mutex_);
    if (buffer != nullptr) {
      try {
        sizes_.emplace(buffer, size);
        return hand_out(buffer, bytes, size);
      } catch (const std::bad_alloc&) {
        platform::unmap_pages(buffer, size);
      }
    }
    in_use_ -= size;
    throw std::bad_alloc();
  }

  // Null while no work wants buffers reused, or when no room can be had: the heap serves then.
  void* allocate_carved(std::size_t bytes) noexcept {
    const std::size_t size = carved_class(bytes);
    std::vector<KeptBuffer> surplus;
    void* buffer = nullptr;
    {
      std::lock_guard lock(mutex_);
      const std::uint64_t limit = limit_locked();
      if (limit == 0) return nullptr;
      try {
        if (void* kept = take_kept_locked(bytes, size)) return kept;
        // Made before anything is counted, so that running out of memory here leaves the pool as it was.
        surplus.reserve(kept_.size());
        void* carved = carve_locked(size);
        if (carved == nullptr) return nullptr;
        try {
          sizes_.emplace(carved, size);
        } catch (const std::bad_alloc&) {
          unmap(carved, size);
          return nullptr;
        }
        in_use_ += size;
        move_oldest_beyond_locked(limit, surplus);
        buffer = hand_out(carved, bytes, size);
      } catch (const std::bad_alloc&) {
        // The heap is asked instead, and fails as it fails.
        return nullptr;
      }
    }
    give_back(surplus);
    return buffer;
  }

  // False, doing nothing, for a buffer the pool did not hand out.
  bool free(void* buffer) noexcept {
    std::size_t size = 0;
    {
      std::lock_guard lock(mutex_);
      const auto entry = sizes_.find(buffer);
      if (entry == sizes_.end()) return false;
      size = entry->second;
      sizes_.erase(entry);
      in_use_ -= size;
      if (in_use_ + kept_bytes_ + size <= limit_locked() && kept_bytes_ + size <= kMaxKeptBufferBytes &&
          kept_bytes_ + size <= room_beside_budget()) {
        try {
          kept_.push_back({buffer, size, std::this_thread::get_id()});
          kept_bytes_ += size;
          VELLOQUIN_POISON(buffer, size);
          if (limits_.empty()) idle_.notify_all();
          return true;
        } catch (const std::bad_alloc&) {
          // Not kept, then.
        }
      }
    }
    unmap(buffer, size);
    return true;
  }

  void begin_reuse(std::uint64_t limit) {
    std::lock_guard lock(mutex_);
    limits_.insert(limit);
  }

  void end_reuse(std::uint64_t limit) noexcept {
    std::vector<KeptBuffer> surplus;
    {
      std::lock_guard lock(mutex_);
      limits_.erase(limits_.find(limit));
      if (limits_.empty()) {
        grace_limit_ = limit;
        idle_since_ = Clock::now();
        if (!start_releaser_locked()) grace_ = std::chrono::milliseconds(0);
        idle_.notify_all();
      }
      // Down to what the remaining work allows.
      surplus = take_oldest_beyond_locked(limit_locked());
    }
    give_back(surplus);
  }

  void set_grace(std::chrono::milliseconds grace) {
    std::vector<KeptBuffer> surplus;
    {
      std::lock_guard lock(mutex_);
      grace_ = grace;
      idle_.notify_all();
      if (limits_.empty()) surplus = take_oldest_beyond_locked(limit_locked());
    }
    give_back(surplus);
  }

  PooledBufferBytes bytes() const {
    std::lock_guard lock(mutex_);
    return {.in_use = in_use_, .kept = kept_bytes_};
  }

 private:
  // The largest limit of the live work; without any, that of the last work to end until its grace is over.
  std::uint64_t limit_locked() const {
    if (!limits_.empty()) return *limits_.rbegin();
    return Clock::now() < idle_since_ + grace_ ? grace_limit_ : 0;
  }

  // The smallest kept buffer that serves; of those, one this thread freed (its lines may still be in this
  // core's caches, where another core's would have to be fetched from that core's) and then the most
  // recently kept. Handed out; null when none serves.
  void* take_kept_locked(std::size_t bytes, std::size_t size) {
    const std::thread::id self = std::this_thread::get_id();
    auto best = kept_.rend();
    bool best_is_own = false;
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
      if (it->size < size || it->size / kMaxServedMultiple > size) continue;
      const bool own = it->freed_by == self;
      if (best == kept_.rend() || it->size < best->size || (it->size == best->size && own && !best_is_own)) {
        best = it;
        best_is_own = own;
      }
      if (best->size == size && best_is_own) break;
    }
    if (best == kept_.rend()) return nullptr;
    const KeptBuffer kept = *best;
    sizes_.emplace(kept.buffer, kept.size);
    kept_.erase(std::next(best).base());
    kept_bytes_ -= kept.size;
    in_use_ += kept.size;
    return hand_out(kept.buffer, bytes, kept.size);
  }

  // `size` bytes from the end of the room carved so far, or from fresh room; the end of a room too small
  // for the next buffer goes back untouched. Buffers given back are never carved again: the room they
  // leave is the system's.
  void* carve_locked(std::size_t size) {
    if (size > room_left_) {
      void* room = platform::reserve_large_pages(kCarvedRoomBytes);
      if (room == nullptr) return nullptr;
      platform::unmap_pages(room_, room_left_);
      room_ = static_cast<unsigned char*>(room);
      room_left_ = kCarvedRoomBytes;
    }
    void* buffer = room_;
    room_ += size;
    room_left_ -= size;
    return buffer;
  }

  // What the process's pixel budget has not admitted: buffers kept beside the work admitted to it must
  // fit there, or many works at once would hold their admitted memory and the kept buffers on top of it.
  static std::uint64_t room_beside_budget() {
    const PixelMemoryBudget& budget = process_pixel_budget();
    const std::uint64_t capacity = budget.capacity();
    const std::uint64_t admitted = budget.admitted();
    return admitted < capacity ? capacity - admitted : 0;
  }

  // Kept buffers, oldest first, until what is in use and kept fits `limit` and what is kept fits beside
  // the process's pixel budget.
  std::vector<KeptBuffer> take_oldest_beyond_locked(std::uint64_t limit) {
    std::vector<KeptBuffer> surplus;
    move_oldest_beyond_locked(limit, surplus);
    return surplus;
  }

  // The same, appended to `surplus`: with room for every kept buffer reserved there, nothing is allocated.
  void move_oldest_beyond_locked(std::uint64_t limit, std::vector<KeptBuffer>& surplus) {
    std::size_t taken = 0;
    std::uint64_t kept = kept_bytes_;
    const std::uint64_t room = room_beside_budget();
    while (taken < kept_.size() && (in_use_ + kept > limit || kept > room)) kept -= kept_[taken++].size;
    const auto end = kept_.begin() + static_cast<std::ptrdiff_t>(taken);
    surplus.insert(surplus.end(), kept_.begin(), end);
    kept_.erase(kept_.begin(), end);
    kept_bytes_ = kept;
  }

  bool start_releaser_locked() {
    if (releaser_started_) return true;
    try {
      std::thread([this] { release_when_idle(); }).detach();
      releaser_started_ = true;
    } catch (const std::system_error&) {
      return false;
    }
    return true;
  }

  // Gives every kept buffer back once no work has wanted them for the grace period.
  void release_when_idle() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (!limits_.empty() || kept_.empty()) {
        idle_.wait(lock);
        continue;
      }
      const Clock::time_point until = idle_since_ + grace_;
      if (Clock::now() < until) {
        idle_.wait_until(lock, until);
        continue;
      }
      const std::vector<KeptBuffer> surplus = take_oldest_beyond_locked(0);
      lock.unlock();
      give_back(surplus);
      lock.lock();
    }
  }

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  std::vector<KeptBuffer> kept_;  // oldest first
  std::uint64_t kept_bytes_ = 0;
  std::uint64_t in_use_ = 0;
  std::unordered_map<void*, std::size_t> sizes_;  // of the buffers in use
  std::multiset<std::uint64_t> limits_;           // of the live PixelBufferReuse
  std::uint64_t grace_limit_ = 0;
  Clock::time_point idle_since_{};
  std::chrono::milliseconds grace_ = kKeptBufferGrace;
  bool releaser_started_ = false;
  // The room that carved buffers come from, and how much of it is left.
  unsigned char* room_ = nullptr;
  std::size_t room_left_ = 0;
};

BufferPool& pool() {
  // Never destroyed: buffers freed during static destruction still come back to it, and its releasing
  // thread may still be waiting on it.
  static BufferPool* const instance = new BufferPool();
  return *instance;
}

}  // namespace

std::size_t pooled_buffer_class(std::size_t bytes) {
  // An eighth of the largest power of two not above the size: at most an eighth more than was asked for.
  const std::size_t step = std::max<std::size_t>(std::bit_floor(bytes) / 8, 1);
  if (bytes > std::numeric_limits<std::size_t>::max() - (step - 1)) throw std::bad_alloc();
  return (bytes + step - 1) / step * step;
}

void* allocate_pooled_buffer(std::size_t bytes) {
  return pool().allocate(bytes);
}

void free_pooled_buffer(void* buffer, std::size_t) noexcept {
  pool().free(buffer);
}

void* allocate_carved_buffer(std::size_t bytes) noexcept {
  return pool().allocate_carved(bytes);
}

bool free_carved_buffer(void* buffer, std::size_t) noexcept {
  return pool().free(buffer);
}

PixelBufferReuse::PixelBufferReuse(std::uint64_t working_memory_limit) : limit_(working_memory_limit) {
  pool().begin_reuse(limit_);
}

PixelBufferReuse::~PixelBufferReuse() {
  pool().end_reuse(limit_);
}

PooledBufferBytes pooled_buffer_bytes() {
  return pool().bytes();
}

void set_kept_buffer_grace(std::chrono::milliseconds grace) {
  pool().set_grace(grace);
}

}  // namespace velloquin::pixel_memory
