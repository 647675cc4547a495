/*
 * Keeps every resource as an untyped shared pointer beside the type it was added under, in one map
 * guarded by one mutex. The typed calls go through add_any and find_any, and the stored type
 * decides whether a pointer may be cast back.
 */
#include "framework/core/resource_table.hpp"

namespace velloquin::framework {

std::uint32_t ResourceTable::add_any(std::type_index type, std::shared_ptr<void> resource) {
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  entries_.emplace(id, Entry{type, std::move(resource)});
  return id;
}

std::shared_ptr<void> ResourceTable::find_any(std::type_index type, std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(id);
  // The match is exact, with no regard to base classes; typeid ignores a top-level const, so T and
  // const T count as one type.
  if (it == entries_.end() || it->second.type != type) return nullptr;
  return it->second.resource;
}

std::uint32_t ResourceTable::add_image(ImageResource image) {
  return add(std::make_shared<const ImageResource>(std::move(image)));
}

std::shared_ptr<const ImageResource> ResourceTable::image(std::uint32_t id) const {
  return get<const ImageResource>(id);
}

bool ResourceTable::close(std::uint32_t id) {
  std::shared_ptr<void> gone;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return false;
    gone = std::move(it->second.resource);
    entries_.erase(it);
  }
  // Released outside the lock: a resource's own end may reach the table again.
  return true;
}

}  // namespace velloquin::framework
