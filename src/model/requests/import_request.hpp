#pragma once

#include <string>
#include <vector>

namespace velloquin::model {

// The argument of import_media: one video, or the images of a sequence.
struct ImportRequest {
  std::vector<std::string> paths{};

  friend bool operator==(const ImportRequest&, const ImportRequest&) = default;
};

}  // namespace velloquin::model
