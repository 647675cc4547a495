#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The argument of extract_frames. The reader judges only JSON kinds and widths; the range, the rates and
// everyNth are judged by limits::plan_extraction_frame_count.
struct ExtractionRequest {
  // Registered for cancellation and named in progress events.
  std::string jobId{};
  std::string sourcePath{};
  // The managed workspace that receives the frames.
  std::string workspacePath{};
  double startSeconds{};
  double endSeconds{};
  // Keep every Nth source frame.
  std::uint32_t everyNth{};
  // Frame rate to extract at, when given.
  std::optional<double> targetFps{};
  double sourceFps{};

  friend bool operator==(const ExtractionRequest&, const ExtractionRequest&) = default;
};

template <>
struct RecordTraits<ExtractionRequest> {
  static constexpr std::string_view name = "ExtractionRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("jobId", &ExtractionRequest::jobId),
                      engine::field("sourcePath", &ExtractionRequest::sourcePath),
                      engine::field("workspacePath", &ExtractionRequest::workspacePath),
                      engine::field("startSeconds", &ExtractionRequest::startSeconds),
                      engine::field("endSeconds", &ExtractionRequest::endSeconds),
                      engine::field("everyNth", &ExtractionRequest::everyNth),
                      engine::field("targetFps", &ExtractionRequest::targetFps),
                      engine::field("sourceFps", &ExtractionRequest::sourceFps));
};

}  // namespace velloquin::model
