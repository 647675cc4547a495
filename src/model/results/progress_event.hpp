/*
 * Holds the event name, the two phase texts and the payload record that extraction and export
 * share, together with the descriptor that pairs each key with its member.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

inline constexpr std::string_view kProgressEventName = "velloquin://progress";
inline constexpr std::string_view kExtractProgressPhase = "extract";
inline constexpr std::string_view kExportProgressPhase = "export";

// The payload of the progress event of extraction and export.
struct ProgressEvent {
  std::string jobId{};
  // kExtractProgressPhase or kExportProgressPhase.
  std::string phase{};
  std::uint64_t completed{};
  std::uint64_t total{};
  double percent{};
  // A sentence for the user.
  std::string message{};

  friend bool operator==(const ProgressEvent&, const ProgressEvent&) = default;
};

template <>
struct RecordTraits<ProgressEvent> {
  static constexpr std::string_view name = "ProgressEvent";
  // The JSON keys come from these strings, so renaming a member alone leaves the payload
  // unchanged. The tuple keeps the declaration order, which is the order the keys are written in.
  static constexpr auto fields = std::make_tuple(
      engine::field("jobId", &ProgressEvent::jobId), engine::field("phase", &ProgressEvent::phase),
      engine::field("completed", &ProgressEvent::completed), engine::field("total", &ProgressEvent::total),
      engine::field("percent", &ProgressEvent::percent), engine::field("message", &ProgressEvent::message));
};

}  // namespace velloquin::model
