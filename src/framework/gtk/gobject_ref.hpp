#pragma once

#include <utility>

#include <glib-object.h>

namespace velloquin::framework::gtk {

// Holds one reference to a GObject and drops it once. Main thread only, like the
// objects it holds.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  // Takes a reference of its own (for a "transfer none" result). A floating
  // reference is sunk.
  static GObjectRef retain(T* object) {
    if (object != nullptr) g_object_ref_sink(object);
    return GObjectRef(object);
  }

  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.object_, nullptr));
    return *this;
  }
  GObjectRef(const GObjectRef&) = delete;
  GObjectRef& operator=(const GObjectRef&) = delete;
  ~GObjectRef() { reset(nullptr); }

  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  void reset(T* object = nullptr) {
    T* old = std::exchange(object_, object);
    if (old != nullptr) g_object_unref(old);
  }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

}  // namespace velloquin::framework::gtk
