#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The argument of import_media: one video, or the images of a sequence.
struct ImportRequest {
  std::vector<std::string> paths{};

  friend bool operator==(const ImportRequest&, const ImportRequest&) = default;
};

template <>
struct RecordTraits<ImportRequest> {
  static constexpr std::string_view name = "ImportRequest";
  static constexpr auto fields = std::make_tuple(engine::field("paths", &ImportRequest::paths));
};

}  // namespace velloquin::model
