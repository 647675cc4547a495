#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace velloquin::framework {

// A unit of work for the worker pool.
using Task = std::move_only_function<void()>;

// Why a blocking body delivered no value: it threw, or its thread could not be
// started. The text is the runtime's own description, passed on as a detail.
struct JoinFailure {
  std::string text;
};

// What a continuation receives: the body's value, or a join failure.
template <class T>
using BlockingOutcome = std::expected<T, JoinFailure>;

enum class ThreadRole { worker, blocking };

namespace detail {

struct ExecutorImpl;

// A body and its continuation, type-erased. The body runs on a blocking thread;
// finish runs on a worker thread with the failure text when the body gave no value.
class BlockingWork {
 public:
  virtual ~BlockingWork() = default;
  virtual void run_body() = 0;
  virtual void finish(std::optional<std::string> failure) = 0;
};

}  // namespace detail

// The runtime of the command layer: a fixed pool of worker threads for the short
// in-memory steps of the wrappers, and a blocking pool that grows on demand for
// the command bodies. A wrapper hands its body over with a continuation and
// returns, so a worker thread never waits for a body.
//
// Shutdown (shutdown() or the destructor) drains: everything accepted before the
// drain completes runs, including continuations and whatever running work posts
// meanwhile, from any thread. The drain completes once no task and no body is
// queued or running; from then on post() and spawn_blocking() refuse, return false
// and destroy the callables on the caller's thread without running them (a reply
// channel captured in them then answers its dropped-call text). Called from a
// thread of its own, shutdown() starts the drain and returns without waiting,
// since that thread's current work has to return first; from any other thread it
// waits until every thread of the executor has ended. Bodies must end by
// themselves: the drain waits for them.
class Executor {
 public:
  // Starts a thread running the given function, or gives the reason it could not.
  // It is called with the executor's lock held, so it must not call back into it.
  using ThreadLauncher =
      std::function<std::optional<std::string>(ThreadRole, std::move_only_function<void()>)>;

  struct Options {
    // 0 means max(2, hardware concurrency).
    std::size_t worker_threads = 0;
    std::size_t max_blocking_threads = 512;
    std::chrono::milliseconds blocking_idle_timeout{10'000};
    // Empty: std::thread, detached. Tests put a failing one here.
    ThreadLauncher launch_thread;
  };

  // Starts the worker pool. Fails only when no worker thread at all could be
  // started; with fewer than asked for it runs on those it has.
  static std::expected<std::unique_ptr<Executor>, std::string> start(Options options);
  static std::expected<std::unique_ptr<Executor>, std::string> start() { return start(Options{}); }

  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // Queues a task for the worker pool. A task that throws is ended there; what it
  // captured is destroyed.
  bool post(Task task);

  // Runs body() on the blocking pool, then posts continuation(BlockingOutcome<T>)
  // onto the worker pool. A body that throws, or whose thread cannot be started,
  // gives a JoinFailure with the runtime's text. Returns false when refused after
  // shutdown (see above); neither callable then runs.
  template <class Body, class Continuation>
  bool spawn_blocking(Body body, Continuation continuation);

  void shutdown();

  // Whether nothing is queued or running: no task, no body.
  bool idle() const;

  std::size_t worker_count() const;
  // Blocking threads alive now, busy or idle.
  std::size_t blocking_thread_count() const;

  // Whether the calling thread belongs to this executor, in that role.
  bool on_worker_thread() const;
  bool on_blocking_thread() const;

 private:
  explicit Executor(std::shared_ptr<detail::ExecutorImpl> impl) : impl_(std::move(impl)) {}
  bool submit_blocking(std::unique_ptr<detail::BlockingWork> work);

  std::shared_ptr<detail::ExecutorImpl> impl_;
};

template <class Body, class Continuation>
bool Executor::spawn_blocking(Body body, Continuation continuation) {
  using T = std::invoke_result_t<Body&>;
  static_assert(!std::is_reference_v<T>, "a blocking body returns a value");
  static_assert(std::is_invocable_v<Continuation&, BlockingOutcome<T>>);

  class Work final : public detail::BlockingWork {
   public:
    Work(Body&& body, Continuation&& continuation)
        : body_(std::in_place, std::move(body)), continuation_(std::move(continuation)) {}

    void run_body() override {
      if constexpr (std::is_void_v<T>) {
        (*body_)();
        value_ = true;
      } else {
        value_.emplace((*body_)());
      }
      // Whatever the body holds (images, buffers) goes now, on the blocking thread.
      body_.reset();
    }

    void finish(std::optional<std::string> failure) override {
      body_.reset();
      if (failure || !value_) {
        continuation_(
            BlockingOutcome<T>(std::unexpect, JoinFailure{failure ? std::move(*failure) : std::string()}));
        return;
      }
      if constexpr (std::is_void_v<T>) {
        continuation_(BlockingOutcome<T>());
      } else {
        continuation_(BlockingOutcome<T>(std::move(*value_)));
      }
    }

   private:
    std::optional<Body> body_;
    Continuation continuation_;
    std::conditional_t<std::is_void_v<T>, bool, std::optional<T>> value_{};
  };

  return submit_blocking(std::make_unique<Work>(std::move(body), std::move(continuation)));
}

}  // namespace velloquin::framework
