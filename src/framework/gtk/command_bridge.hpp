#pragma once

#include <string>

#include "framework/core/app_handle.hpp"

typedef struct _WebKitUserContentManager WebKitUserContentManager;

namespace velloquin::framework::gtk {

class PageGuard;

// The command bridge of one web view: the script-message channel with reply that the
// bridge script posts to. A call from the application's own page goes to the command
// handler through AppHandle::dispatch_message; its answer, which usually arrives on a
// worker thread, is handed to the main thread and resolves or rejects the page's
// promise. A call from any other page, or without the token of the bridge script (a frame
// of another origin inside the application's page), is refused without reaching the
// handler. Main thread only; it must not outlive the manager or the guard.
class CommandBridge {
 public:
  CommandBridge(WebKitUserContentManager* manager, const PageGuard& guard, AppHandle app, CallOrigin origin,
                std::string token);
  ~CommandBridge();
  CommandBridge(const CommandBridge&) = delete;
  CommandBridge& operator=(const CommandBridge&) = delete;

  // Whether the channel could be registered (it cannot be twice on one manager).
  bool registered() const { return registered_; }

 private:
  static int on_message(WebKitUserContentManager* manager, void* message, void* reply, void* self);

  WebKitUserContentManager* manager_;
  const PageGuard& guard_;
  AppHandle app_;
  CallOrigin origin_;
  std::string token_;
  bool registered_ = false;
  unsigned long handler_ = 0;
};

}  // namespace velloquin::framework::gtk
