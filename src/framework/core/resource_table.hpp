#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <typeindex>
#include <vector>

namespace velloquin::framework {

// An image that a page made or loaded through the image commands: 8-bit RGBA, row by row.
struct ImageResource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The resources that pages hold by number until they close them: images, menus and their
// items, tray icons. Numbers start at 1 and are never given twice in one run, so a closed
// number never comes to mean another resource. Closing a number only lets go of the table's
// hold: a resource still in use elsewhere (an item inside a menu) lives on. Every operation
// may be called from any thread.
class ResourceTable {
 public:
  template <class T>
  std::uint32_t add(std::shared_ptr<T> resource) {
    // The table only hands it back as T again; the type drops the const that T may carry.
    return add_any(std::type_index(typeid(T)),
                   std::const_pointer_cast<void>(std::static_pointer_cast<const void>(std::move(resource))));
  }

  // The resource of that number, or null when none has it or it is of another type.
  template <class T>
  std::shared_ptr<T> get(std::uint32_t id) const {
    return std::static_pointer_cast<T>(find_any(std::type_index(typeid(T)), id));
  }

  std::uint32_t add_image(ImageResource image);
  std::shared_ptr<const ImageResource> image(std::uint32_t id) const;
  // False when no resource has that number.
  bool close(std::uint32_t id);

 private:
  struct Entry {
    std::type_index type;
    std::shared_ptr<void> resource;
  };
  std::uint32_t add_any(std::type_index type, std::shared_ptr<void> resource);
  std::shared_ptr<void> find_any(std::type_index type, std::uint32_t id) const;

  mutable std::mutex mutex_;
  std::map<std::uint32_t, Entry> entries_;
  std::uint32_t next_id_ = 1;
};

}  // namespace velloquin::framework
