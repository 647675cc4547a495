#pragma once

#include <cstdint>
#include <string>

namespace velloquin::model {

// The result of render_processed_preview.
struct PreviewResult {
  // The request's generationId.
  std::uint64_t generationId{};
  // The processed preview image file.
  std::string path{};
  std::uint32_t width{};
  std::uint32_t height{};
  // The image came from the preview cache rather than being rendered for this request.
  bool cacheHit{};

  friend bool operator==(const PreviewResult&, const PreviewResult&) = default;
};

}  // namespace velloquin::model
