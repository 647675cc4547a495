#include "framework/core/resource_table.hpp"

namespace velloquin::framework {

std::uint32_t ResourceTable::add_image(ImageResource image) {
  auto shared = std::make_shared<const ImageResource>(std::move(image));
  std::lock_guard lock(mutex_);
  const std::uint32_t id = next_id_++;
  images_.emplace(id, std::move(shared));
  return id;
}

std::shared_ptr<const ImageResource> ResourceTable::image(std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  const auto it = images_.find(id);
  return it == images_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t id) {
  std::shared_ptr<const ImageResource> gone;
  std::lock_guard lock(mutex_);
  const auto it = images_.find(id);
  if (it == images_.end()) return false;
  gone = std::move(it->second);
  images_.erase(it);
  return true;
}

}  // namespace velloquin::framework
