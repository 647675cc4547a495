/*
 * Runs short tasks on a fixed set of workers and blocking bodies on threads launched on demand,
 * both fed from queues under one mutex. A finished body comes back as a task, so its continuation
 * runs on a worker. Counters of queued and running work decide when a drain is complete; that
 * moment sets the stopped state, which lets the threads leave their loops. Threads are detached,
 * so shutdown waits on a count of live threads instead of joining them.
 */
#include "framework/core/executor.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace velloquin::framework {

namespace detail {

// Moves forward only. Work is still accepted while draining, because running work may post more;
// only stopped refuses it.
enum class RunState { running, draining, stopped };

// Shared by the Executor and by each of its threads, so that a thread that is
// still returning from its last task never outlives what it touches.
struct ExecutorImpl {
  Executor::Options options;

  mutable std::mutex mutex;
  std::condition_variable work_ready;      // workers
  std::condition_variable blocking_ready;  // idle blocking threads
  std::condition_variable threads_done;    // shutdown

  std::deque<Task> tasks;
  std::deque<std::unique_ptr<BlockingWork>> bodies;
  RunState state = RunState::running;

  // Workers started successfully; unlike live_threads, this is not lowered when one ends.
  std::size_t workers = 0;
  std::size_t busy_tasks = 0;
  std::size_t running_bodies = 0;
  std::size_t blocking_threads = 0;
  // Blocking threads waiting for a body, counting those launched but not yet at
  // their first wait: each queued body beyond this number needs a new thread.
  std::size_t idle_blocking = 0;
  std::size_t live_threads = 0;

  // Called with the lock held after anything that may have emptied the executor.
  void finish_drain_if_empty() {
    if (state != RunState::draining) return;
    // A running task or body counts as well as a queued one, since either may still add work.
    if (!tasks.empty() || !bodies.empty() || busy_tasks != 0 || running_bodies != 0) return;
    state = RunState::stopped;
    work_ready.notify_all();
    blocking_ready.notify_all();
    threads_done.notify_all();
  }
};

}  // namespace detail

namespace {

using detail::ExecutorImpl;
using detail::RunState;

// Lets shutdown() and the role queries recognise a thread of this executor; null on a thread that
// belongs to none.
thread_local const ExecutorImpl* tls_executor = nullptr;
thread_local ThreadRole tls_role = ThreadRole::worker;

std::optional<std::string> launch_std_thread(ThreadRole, std::move_only_function<void()> run) {
  try {
    std::thread(std::move(run)).detach();
    return std::nullopt;
  } catch (const std::exception& e) {
    return std::string(e.what());
  }
}

std::string body_failure_text(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("The blocking task ended with an exception: ") + e.what();
  } catch (...) {
  }
  return "The blocking task ended with an exception of unknown type.";
}

void run_task_guarded(Task& task) {
  try {
    task();
  } catch (...) {
    // A task has no one to report to; what it captured is released below, and a
    // reply channel among that answers for itself.
  }
  // The captures are destroyed while the task still counts as busy and without the lock, so their
  // destructors may post more work and the drain waits for them.
  try {
    task = nullptr;
  } catch (...) {
  }
}

void thread_ended(std::unique_lock<std::mutex>& lock, ExecutorImpl& impl) {
  --impl.live_threads;
  impl.threads_done.notify_all();
  lock.unlock();
}

void worker_loop(std::shared_ptr<ExecutorImpl> self) {
  ExecutorImpl& impl = *self;
  tls_executor = &impl;
  tls_role = ThreadRole::worker;
  std::unique_lock lock(impl.mutex);
  for (;;) {
    // Draining alone does not wake a worker for good: it goes on waiting, since running work may
    // still queue tasks.
    impl.work_ready.wait(lock, [&] { return !impl.tasks.empty() || impl.state == RunState::stopped; });
    if (impl.tasks.empty()) break;
    Task task = std::move(impl.tasks.front());
    impl.tasks.pop_front();
    // Raised under the same lock that took the task, so the executor never looks empty between the
    // two.
    ++impl.busy_tasks;
    lock.unlock();
    run_task_guarded(task);
    lock.lock();
    --impl.busy_tasks;
    impl.finish_drain_if_empty();
  }
  thread_ended(lock, impl);
  tls_executor = nullptr;
}

void blocking_loop(std::shared_ptr<ExecutorImpl> self) {
  ExecutorImpl& impl = *self;
  tls_executor = &impl;
  tls_role = ThreadRole::blocking;
  std::unique_lock lock(impl.mutex);
  for (;;) {
    // Fixed once per idle spell, so a wake-up that finds no body does not extend the wait.
    const auto retire_at = std::chrono::steady_clock::now() + impl.options.blocking_idle_timeout;
    bool retire = false;
    while (impl.bodies.empty()) {
      // A body that arrives just as the wait times out is still taken: submit_blocking counted
      // this thread as idle and may have launched no other for it.
      if (impl.state == RunState::stopped ||
          (impl.blocking_ready.wait_until(lock, retire_at) == std::cv_status::timeout &&
           impl.bodies.empty())) {
        retire = true;
        break;
      }
    }
    // Either way the thread stops being idle, by taking a body or by retiring; this balances the
    // increment made at launch or after the previous body.
    --impl.idle_blocking;
    if (retire) {
      --impl.blocking_threads;
      break;
    }
    std::unique_ptr<detail::BlockingWork> work = std::move(impl.bodies.front());
    impl.bodies.pop_front();
    ++impl.running_bodies;
    lock.unlock();

    std::optional<std::string> failure;
    try {
      work->run_body();
    } catch (...) {
      failure = body_failure_text(std::current_exception());
    }
    Task continuation;
    try {
      continuation = [work = std::move(work), failure = std::move(failure)]() mutable {
        work->finish(std::move(failure));
      };
    } catch (...) {
      // Out of memory: the work is released unfinished, and its reply channel
      // answers for itself.
    }

    lock.lock();
    // Lowering the count and queueing the continuation happen under one lock. Were the lock
    // released between them, a drain could complete and strand the continuation.
    --impl.running_bodies;
    ++impl.idle_blocking;
    if (continuation) {
      try {
        impl.tasks.push_back(std::move(continuation));
        impl.work_ready.notify_one();
      } catch (...) {
        // The continuation is destroyed without the lock, because what it captured may call back
        // into the executor.
        lock.unlock();
        continuation = nullptr;
        lock.lock();
      }
    }
    impl.finish_drain_if_empty();
  }
  thread_ended(lock, impl);
  tls_executor = nullptr;
}

}  // namespace

std::expected<std::unique_ptr<Executor>, std::string> Executor::start(Options options) {
  if (options.worker_threads == 0) {
    // hardware_concurrency() may return 0 when unknown: 0 or 1 gives two workers, 8 gives eight.
    options.worker_threads = std::max<std::size_t>(2, std::thread::hardware_concurrency());
  }
  if (!options.launch_thread) options.launch_thread = launch_std_thread;

  auto impl = std::make_shared<ExecutorImpl>();
  impl->options = std::move(options);

  std::optional<std::string> last_failure;
  {
    // Held across the launches, so a new worker blocks at its first lock until the counts are
    // settled.
    std::lock_guard lock(impl->mutex);
    for (std::size_t i = 0; i < impl->options.worker_threads; ++i) {
      // Counted before the launch and taken back on failure, so the count covers the thread from
      // its start.
      ++impl->live_threads;
      last_failure = impl->options.launch_thread(ThreadRole::worker, [self = impl] { worker_loop(self); });
      if (last_failure) {
        --impl->live_threads;
        break;
      }
      ++impl->workers;
    }
    // With no thread to run anything, the state must already be stopped, or a later wait for the
    // drain would have nobody to end it.
    if (impl->workers == 0) impl->state = RunState::stopped;
  }
  if (impl->workers == 0) {
    return std::unexpected("The runtime could not start a worker thread: " + last_failure.value_or(""));
  }
  return std::unique_ptr<Executor>(new Executor(std::move(impl)));
}

Executor::~Executor() {
  shutdown();
}

bool Executor::post(Task task) {
  if (!task) return false;
  std::unique_lock lock(impl_->mutex);
  if (impl_->state == RunState::stopped) {
    // The refused task is destroyed after the lock is released, so its destructor may safely call
    // post().
    lock.unlock();
    return false;
  }
  impl_->tasks.push_back(std::move(task));
  impl_->work_ready.notify_one();
  return true;
}

bool Executor::submit_blocking(std::unique_ptr<detail::BlockingWork> work) {
  ExecutorImpl& impl = *impl_;
  std::unique_lock lock(impl.mutex);
  if (impl.state == RunState::stopped) {
    lock.unlock();
    return false;
  }
  impl.bodies.push_back(std::move(work));
  // With one idle thread, a first queued body gives 1 > 1, false, and that thread serves it. A
  // second one queued before it wakes gives 2 > 1 and launches another. At the thread limit the
  // body stays queued until a busy thread returns for it.
  if (impl.bodies.size() > impl.idle_blocking && impl.blocking_threads < impl.options.max_blocking_threads) {
    ++impl.blocking_threads;
    ++impl.idle_blocking;
    ++impl.live_threads;
    std::optional<std::string> failure =
        impl.options.launch_thread(ThreadRole::blocking, [self = impl_] { blocking_loop(self); });
    if (failure) {
      --impl.blocking_threads;
      --impl.idle_blocking;
      --impl.live_threads;
      // The lock has been held since the push, so the last body is this call's.
      std::unique_ptr<detail::BlockingWork> refused = std::move(impl.bodies.back());
      impl.bodies.pop_back();
      // The failure is reported through a task, so the continuation runs on a worker as usual and
      // not inside the caller. The call still returns true, because the work was accepted.
      impl.tasks.push_back([refused = std::move(refused),
                            text = "The blocking pool could not start a thread: " + *failure]() mutable {
        refused->finish(std::move(text));
      });
      impl.work_ready.notify_one();
      return true;
    }
  }
  // Nothing is lost if no thread is waiting: a new or busy thread checks the queue before it
  // waits.
  impl.blocking_ready.notify_one();
  return true;
}

void Executor::shutdown() {
  ExecutorImpl& impl = *impl_;
  std::unique_lock lock(impl.mutex);
  if (impl.state == RunState::running) {
    impl.state = RunState::draining;
    // An executor that is already empty has no later work to trigger the check, so it must stop
    // here.
    impl.finish_drain_if_empty();
  }
  // The current work of this thread has to return before the drain can end.
  if (tls_executor == &impl) return;
  // Waiting for the stopped state alone would return while threads are still leaving their loops.
  // A repeated call, such as the destructor's after an explicit shutdown, passes straight through.
  impl.threads_done.wait(lock, [&] { return impl.state == RunState::stopped && impl.live_threads == 0; });
}

bool Executor::idle() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->tasks.empty() && impl_->bodies.empty() && impl_->busy_tasks == 0 &&
         impl_->running_bodies == 0;
}

std::size_t Executor::worker_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->workers;
}

std::size_t Executor::blocking_thread_count() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->blocking_threads;
}

bool Executor::on_worker_thread() const {
  return tls_executor == impl_.get() && tls_role == ThreadRole::worker;
}

bool Executor::on_blocking_thread() const {
  return tls_executor == impl_.get() && tls_role == ThreadRole::blocking;
}

}  // namespace velloquin::framework
