#pragma once

#include <functional>

namespace velloquin::framework::gtk {

// Runs the task on the thread that runs the GTK main loop, which is the only thread
// that may touch GTK, WebKit or JSC objects: at once when called on that thread while
// it holds the main context (inside the loop), otherwise queued for the loop. A task
// that is never run (the loop has ended for good) is never destroyed either, so it
// never releases a GTK object on the wrong thread.
void run_on_main_thread(std::move_only_function<void()> task);

}  // namespace velloquin::framework::gtk
