#include "framework/gtk/main_thread.hpp"

#include <glib.h>

namespace velloquin::framework::gtk {
namespace {

struct PendingTask {
  std::move_only_function<void()> task;
};

gboolean run_pending(gpointer data) {
  try {
    static_cast<PendingTask*>(data)->task();
  } catch (...) {
    // Nothing may unwind through the loop's C frames.
  }
  return G_SOURCE_REMOVE;
}

void destroy_pending(gpointer data) {
  delete static_cast<PendingTask*>(data);
}

}  // namespace

void run_on_main_thread(std::move_only_function<void()> task) {
  GMainContext* context = g_main_context_default();
  if (g_main_context_is_owner(context)) {
    PendingTask now{std::move(task)};
    run_pending(&now);
    return;
  }
  // Not g_main_context_invoke_full: when no thread holds the context (before the
  // loop starts, after it ends) it acquires the context on the calling worker and
  // runs the task right there. An idle source only ever runs on the loop's thread.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_callback(source, run_pending, new PendingTask{std::move(task)}, destroy_pending);
  g_source_set_static_name(source, "velloquin main-thread task");
  g_source_attach(source, context);
  g_source_unref(source);
}

}  // namespace velloquin::framework::gtk
