#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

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

template <>
struct RecordTraits<PreviewResult> {
  static constexpr std::string_view name = "PreviewResult";
  static constexpr auto fields = std::make_tuple(
      engine::field("generationId", &PreviewResult::generationId),
      engine::field("path", &PreviewResult::path), engine::field("width", &PreviewResult::width),
      engine::field("height", &PreviewResult::height), engine::field("cacheHit", &PreviewResult::cacheHit));
};

}  // namespace velloquin::model
