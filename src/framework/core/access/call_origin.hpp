#pragma once

#include <string>

#include "framework/core/access/permissions.hpp"

namespace velloquin::framework {

// Who made a call: the kind of content of the page, and the labels of its window and web
// view. The front end that received the call fills it in; the permission checker reads it.
// A default origin is local content that belongs to no labelled window, so no framework
// command is granted to it.
struct CallOrigin {
  ExecutionContext context = ExecutionContext::local;
  std::string window;
  std::string webview;

  static CallOrigin local(std::string window_label) {
    return CallOrigin{ExecutionContext::local, window_label, window_label};
  }
  static CallOrigin remote(std::string window_label) {
    return CallOrigin{ExecutionContext::remote, window_label, window_label};
  }

  friend bool operator==(const CallOrigin&, const CallOrigin&) = default;
};

}  // namespace velloquin::framework
