/*
 * Runs a piece of work on a new pthread with a chosen stack size and blocks until it ends, and
 * reports the stack size of the calling thread.
 */
#include "platform/threads/thread_with_stack.hpp"

#include <pthread.h>

#include <cstring>
#include <utility>

#include "error/io_error.hpp"

namespace velloquin::platform {
namespace {

// Lives in the frame of run_on_thread_with_stack, which joins before it returns, so the new thread
// can use it through a plain pointer.
struct ThreadStart {
  const char* name;
  std::move_only_function<void()> work;
};

extern "C" void* run_thread_start(void* argument) {
  auto* start = static_cast<ThreadStart*>(argument);
  if (start->name != nullptr) {
    // Linux takes at most 15 bytes; a longer name is refused and the thread stays unnamed.
    (void)::pthread_setname_np(::pthread_self(), start->name);
  }
  // An exception that left a thread's start function would terminate the whole process.
  try {
    start->work();
  } catch (...) {
  }
  return nullptr;
}

// The pthread calls return their error number instead of setting errno, so it is passed in here.
std::string reason_of(int err) {
  return error::IoError::from_errno(err).display();
}

}  // namespace

std::optional<std::string> run_on_thread_with_stack(std::size_t stack_bytes, const char* name,
                                                    std::move_only_function<void()> work) {
  pthread_attr_t attr;
  if (const int err = ::pthread_attr_init(&attr); err != 0) return reason_of(err);
  // Refused with EINVAL when the size is below PTHREAD_STACK_MIN.
  if (const int err = ::pthread_attr_setstacksize(&attr, stack_bytes); err != 0) {
    ::pthread_attr_destroy(&attr);
    return reason_of(err);
  }
  ThreadStart start{name, std::move(work)};
  pthread_t thread;
  const int created = ::pthread_create(&thread, &attr, run_thread_start, &start);
  ::pthread_attr_destroy(&attr);
  // No thread exists to join here; `start` is destroyed with its work never called.
  if (created != 0) return reason_of(created);
  ::pthread_join(thread, nullptr);
  return std::nullopt;
}

std::optional<std::size_t> current_thread_stack_size() {
  pthread_attr_t attr;
  if (::pthread_getattr_np(::pthread_self(), &attr) != 0) return std::nullopt;
  std::size_t size = 0;
  const int got = ::pthread_attr_getstacksize(&attr, &size);
  ::pthread_attr_destroy(&attr);
  if (got != 0) return std::nullopt;
  return size;
}

}  // namespace velloquin::platform
