#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace velloquin::framework {

// An image that a page made or loaded through the image commands: 8-bit RGBA, row by row.
struct ImageResource {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The resources that pages hold by number until they close them. Numbers start at 1 and
// are never given twice in one run. Every operation may be called from any thread.
class ResourceTable {
 public:
  std::uint32_t add_image(ImageResource image);
  std::shared_ptr<const ImageResource> image(std::uint32_t id) const;
  // False when no resource has that number.
  bool close(std::uint32_t id);

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::shared_ptr<const ImageResource>> images_;
  std::uint32_t next_id_ = 1;
};

}  // namespace velloquin::framework
