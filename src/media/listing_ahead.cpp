#include "media/listing_ahead.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "media/extraction_command_line.hpp"
#include "media/images_in_flight.hpp"
#include "pixel_memory/pixel_buffer_pool.hpp"
#include "platform/directory_handle.hpp"
#include "platform/file_metadata.hpp"
#include "platform/remove_tree.hpp"
#include "platform/threads/ordered_parallel.hpp"
#include "platform/threads/thread_priority.hpp"

namespace velloquin::media {
namespace {

using namespace std::chrono_literals;

// How often the folder is looked at while FFmpeg has not yet begun the next frame. FFmpeg takes tens
// of milliseconds a frame at the sizes where listing ahead matters.
constexpr auto kLookInterval = 10ms;

bool stands_at(const std::filesystem::path& path) {
  return platform::file_status(path, platform::Links::no_follow).has_value();
}

// A finished frame admitted for its thumbnail.
struct Task {
  std::size_t position = 0;
  std::filesystem::path path;
  std::uint64_t bytes = 0;
};

}  // namespace

struct ListingAhead::Shared {
  Shared(std::filesystem::path frames, std::uint64_t planned, std::size_t workers, state::CancelFlag cancel)
      : frames(std::move(frames)), planned(planned), workers(workers), cancel(std::move(cancel)) {}

  const std::filesystem::path frames;
  const std::uint64_t planned;
  const std::size_t workers;
  const state::CancelFlag cancel;
  std::atomic<bool> abandoned{false};
  // Asked between bands of rows of the work on a frame.
  const std::function<bool()> give_up = [this] { return abandoned.load() || cancel.is_cancelled(); };

  std::mutex mutex;
  std::condition_variable watcher_wakes;  // stopping, or room for another task
  std::condition_variable worker_wakes;   // stopping, or a task queued
  bool stopping = false;
  std::deque<Task> queue;
  std::uint64_t admitted_bytes = 0;  // of the tasks queued or at work
  // Opened by the first task, and held: every thumbnail goes into that folder, never through a link
  // put in its place.
  std::optional<platform::DirectoryHandle> thumbnails;
  PreparedFrames prepared;
  std::vector<std::thread> threads;
  // Every frame's decode takes the large buffers of the frames before it rather than fresh pages.
  std::optional<pixel_memory::PixelBufferReuse> reuse;

  bool room_for(std::uint64_t bytes) const {
    return queue.size() < workers && (admitted_bytes == 0 || admitted_bytes + bytes <= kImageWorkBudgetBytes);
  }

  // Frame n (from 1) is finished once frame n + 1 exists; FFmpeg's exit is finish()'s to see.
  void watch() {
    std::unique_lock lock(mutex);
    for (std::uint64_t number = 1; number <= planned && !stopping;) {
      lock.unlock();
      const bool finished = stands_at(frames / extracted_frame_file_name(number + 1));
      std::optional<Task> task;
      if (finished) {
        const std::filesystem::path path = frames / extracted_frame_file_name(number);
        task = Task{static_cast<std::size_t>(number - 1), path, image_working_bytes(path)};
      }
      lock.lock();
      if (!task) {
        watcher_wakes.wait_for(lock, kLookInterval, [&] { return stopping; });
        continue;
      }
      watcher_wakes.wait(lock, [&] { return stopping || room_for(task->bytes); });
      if (stopping) break;
      admitted_bytes += task->bytes;
      queue.push_back(std::move(*task));
      worker_wakes.notify_one();
      ++number;
    }
  }

  void work() {
    // FFmpeg's run is what the call waits for: work ahead of it takes only what FFmpeg leaves.
    platform::yield_this_thread_to_others();
    std::unique_lock lock(mutex);
    for (;;) {
      worker_wakes.wait(lock, [&] { return stopping || !queue.empty(); });
      // Frames queued but not begun are left to the listing; so are all of them once the work is given
      // up, which nothing begins after.
      if (stopping || give_up()) return;
      Task task = std::move(queue.front());
      queue.pop_front();
      if (!thumbnails) open_thumbnails();
      // Set once and never reset before the threads are joined, so it is read unlocked.
      const platform::DirectoryHandle* folder = thumbnails ? &*thumbnails : nullptr;
      lock.unlock();
      std::optional<PreparedFrame> listed = folder ? list(task, *folder) : std::nullopt;
      lock.lock();
      admitted_bytes -= task.bytes;
      if (listed) {
        if (prepared.size() <= task.position) prepared.resize(task.position + 1);
        prepared[task.position] = std::move(*listed);
      }
      watcher_wakes.notify_one();
    }
  }

  // Under the lock. A failure, a fault included, leaves it to the next task, or to the listing.
  void open_thumbnails() {
    try {
      auto opened = open_thumbnails_folder(frames);
      if (opened) thumbnails.emplace(std::move(*opened));
    } catch (...) {
    }
  }

  // Any failure, a fault included, leaves the frame to the listing, and no thumbnail for it.
  std::optional<PreparedFrame> list(const Task& task, const platform::DirectoryHandle& folder) const {
    try {
      return prepare_frame(task.position, task.path, folder, give_up);
    } catch (...) {
      (void)platform::remove_tree_at(folder, thumbnail_file_name(task.position));
      return std::nullopt;
    }
  }

  void start() {
    // Room for every thread first: once one runs, nothing here may throw past it unjoined.
    threads.reserve(workers + 1);
    reuse.emplace(kImageWorkBudgetBytes);
    std::size_t started = 0;
    for (std::size_t w = 0; w < workers && spawn(&Shared::work); ++w) ++started;
    if (started > 0) spawn(&Shared::watch);
  }

  // A thread the system refuses only means less is done ahead; a fault on one (memory, say) ends
  // that thread alone, and the listing does what is left.
  bool spawn(void (Shared::*body)()) {
    try {
      threads.emplace_back([this, body] {
        try {
          (this->*body)();
        } catch (...) {
        }
      });
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  PreparedFrames stop() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
    }
    watcher_wakes.notify_all();
    worker_wakes.notify_all();
    for (std::thread& thread : threads) thread.join();
    threads.clear();
    reuse.reset();
    thumbnails.reset();
    return std::move(prepared);
  }
};

ListingAhead::ListingAhead(std::filesystem::path frames_folder, std::uint64_t planned, std::size_t workers,
                           state::CancelFlag cancel) {
  if (workers == 0) workers = std::max<std::size_t>(1, platform::usable_cores() - 1);
  shared_ = std::make_unique<Shared>(std::move(frames_folder), planned, workers, std::move(cancel));
  shared_->start();
}

ListingAhead::~ListingAhead() {
  (void)finish();
}

PreparedFrames ListingAhead::abandon() {
  if (shared_) shared_->abandoned.store(true);
  return finish();
}

PreparedFrames ListingAhead::finish() {
  if (!shared_) return {};
  PreparedFrames prepared = shared_->stop();
  shared_.reset();
  return prepared;
}

}  // namespace velloquin::media
