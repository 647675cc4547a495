#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velloquin::platform {

// The cores this process may run on (its affinity mask, so `taskset -c 0` gives 1), at least 1.
std::size_t usable_cores();

struct ParallelLimits {
  // Threads that produce results; 0 means `usable_cores()`; 1 runs everything on the caller.
  std::size_t workers = 0;
  // Items admitted and not yet committed (being produced, or produced and waiting), at most;
  // 0 means as many as there are workers. This, not the item count, bounds the memory held.
  std::size_t in_flight = 0;
};

// The threads `limits` asks for: its workers, or `usable_cores()` for 0.
std::size_t worker_count(ParallelLimits limits);

// Per-frame work spread over cores without changing what a caller can see of the order:
// `produce(i)` (returning std::expected<T, E>) runs on worker threads in any order, but only
// for i < next_commit + in_flight; `commit(i, T&&)` (returning std::expected<void, E>) runs on
// the calling thread in ascending i, so progress sent from it is in frame order and from one
// thread. The first error in index order is the one returned: every item before it is still
// produced and committed, nothing after it is committed, and no item after it is started once
// it is known. An exception from either function is rethrown on the calling thread, after
// every worker has stopped.
template <class T, class E, class Produce, class Commit>
std::expected<void, E> run_in_order(std::size_t count, ParallelLimits limits, Produce&& produce,
                                    Commit&& commit);

namespace ordered_parallel_detail {

struct Resolved {
  std::size_t workers;
  std::size_t in_flight;
};

Resolved resolve(ParallelLimits limits, std::size_t count);

template <class T, class E, class Produce, class Commit>
std::expected<void, E> run_sequentially(std::size_t count, Produce& produce, Commit& commit) {
  for (std::size_t i = 0; i < count; ++i) {
    std::expected<T, E> produced = produce(i);
    if (!produced) return std::unexpected(std::move(produced.error()));
    std::expected<void, E> committed = commit(i, std::move(*produced));
    if (!committed) return committed;
  }
  return {};
}

template <class T, class E>
class Pipeline {
 public:
  using Outcome = std::variant<std::monostate, T, E, std::exception_ptr>;

  Pipeline(std::size_t count, std::size_t in_flight)
      : count_(count), window_(in_flight), slots_(in_flight), stop_at_(count) {}

  // Worker side: the next admitted index, or nothing once the work is over for workers.
  std::optional<std::size_t> next_index() {
    std::unique_lock lock(mutex_);
    admit_.wait(lock,
                [&] { return aborted_ || next_start_ >= stop_at_ || next_start_ < next_commit_ + window_; });
    if (aborted_ || next_start_ >= stop_at_) return std::nullopt;
    return next_start_++;
  }

  // Only the committer waits on `ready_`, and only for the item it commits next: a result that comes in
  // ahead of that one wakes nobody, since the committer could do nothing with it yet. Waiting workers are
  // woken only by a result that stops the work, which every one of them must see.
  void deliver(std::size_t index, Outcome outcome) {
    bool stops = false;
    bool awaited = false;
    {
      std::lock_guard lock(mutex_);
      if (!std::holds_alternative<T>(outcome) && index + 1 < stop_at_) {
        stop_at_ = index + 1;
        stops = true;
      }
      slots_[index % window_] = std::move(outcome);
      awaited = index == awaited_;
    }
    if (awaited) ready_.notify_one();
    if (stops) admit_.notify_all();
  }

  // Committer side: waits for item `index` and takes it out of its slot.
  // The outcome is move-constructed out of its slot, not assigned over an empty one: the same
  // thing, but GCC's optimiser then sees no read of a variant member it cannot prove is set.
  Outcome take(std::size_t index) {
    std::unique_lock lock(mutex_);
    Outcome& slot = slots_[index % window_];
    awaited_ = index;
    ready_.wait(lock, [&] { return !std::holds_alternative<std::monostate>(slot); });
    awaited_ = kNothingAwaited;
    Outcome outcome(std::move(slot));
    slot.template emplace<std::monostate>();
    return outcome;
  }

  // Committer side: item `index` is committed and no longer held, so one more may start: one waiting
  // worker is woken for it, not all of them to find that only one gets it. Workers left waiting once every
  // item has started are woken by abort(), which the run always ends with.
  void release(std::size_t index) {
    {
      std::lock_guard lock(mutex_);
      next_commit_ = index + 1;
    }
    admit_.notify_one();
  }

  void abort() {
    {
      std::lock_guard lock(mutex_);
      aborted_ = true;
    }
    admit_.notify_all();
  }

  std::size_t count() const { return count_; }

 private:
  std::mutex mutex_;
  std::condition_variable admit_;
  std::condition_variable ready_;
  const std::size_t count_;
  const std::size_t window_;
  std::vector<Outcome> slots_;  // item i lives in slot i % window_ while it is in flight
  std::size_t next_start_ = 0;
  std::size_t next_commit_ = 0;
  std::size_t stop_at_;  // no item at or after this index starts
  static constexpr std::size_t kNothingAwaited = static_cast<std::size_t>(-1);
  std::size_t awaited_ = kNothingAwaited;  // the item the committer waits for
  bool aborted_ = false;
};

// Stops and joins the workers on every way out of the committing loop, exceptions included.
class WorkerGroup {
 public:
  template <class Abort>
  explicit WorkerGroup(Abort abort) : abort_(std::move(abort)) {}
  WorkerGroup(const WorkerGroup&) = delete;
  WorkerGroup& operator=(const WorkerGroup&) = delete;
  ~WorkerGroup() {
    abort_();
    for (std::thread& thread : threads_) thread.join();
  }

  // False when the system refuses another thread; the ones started so far keep working.
  template <class Body>
  bool start(Body body) {
    try {
      threads_.emplace_back(std::move(body));
      return true;
    } catch (const std::system_error&) {
      return false;
    }
  }

  std::size_t size() const { return threads_.size(); }

 private:
  std::move_only_function<void()> abort_;
  std::vector<std::thread> threads_;
};

}  // namespace ordered_parallel_detail

template <class T, class E, class Produce, class Commit>
std::expected<void, E> run_in_order(std::size_t count, ParallelLimits limits, Produce&& produce,
                                    Commit&& commit) {
  using namespace ordered_parallel_detail;
  static_assert(std::is_same_v<std::invoke_result_t<Produce&, std::size_t>, std::expected<T, E>>,
                "produce(i) returns std::expected<T, E>");
  static_assert(std::is_same_v<std::invoke_result_t<Commit&, std::size_t, T&&>, std::expected<void, E>>,
                "commit(i, value) returns std::expected<void, E>");

  const Resolved resolved = resolve(limits, count);
  if (resolved.workers <= 1) return run_sequentially<T, E>(count, produce, commit);

  Pipeline<T, E> pipeline(count, resolved.in_flight);
  WorkerGroup workers([&pipeline] { pipeline.abort(); });
  for (std::size_t w = 0; w < resolved.workers; ++w) {
    const bool started = workers.start([&pipeline, &produce] {
      while (const std::optional<std::size_t> index = pipeline.next_index()) {
        typename Pipeline<T, E>::Outcome outcome;
        try {
          std::expected<T, E> produced = produce(*index);
          if (produced) {
            outcome.template emplace<1>(std::move(*produced));
          } else {
            outcome.template emplace<2>(std::move(produced.error()));
          }
        } catch (...) {
          outcome.template emplace<3>(std::current_exception());
        }
        pipeline.deliver(*index, std::move(outcome));
      }
    });
    if (!started) break;
  }
  if (workers.size() == 0) return run_sequentially<T, E>(count, produce, commit);

  for (std::size_t i = 0; i < count; ++i) {
    typename Pipeline<T, E>::Outcome outcome = pipeline.take(i);
    if (outcome.index() == 3) std::rethrow_exception(std::get<3>(outcome));
    if (outcome.index() == 2) return std::unexpected(std::move(std::get<2>(outcome)));
    std::expected<void, E> committed = commit(i, std::move(std::get<1>(outcome)));
    if (!committed) return committed;
    outcome = {};
    pipeline.release(i);
  }
  return {};
}

}  // namespace velloquin::platform
