/*
 * Describes the state of one external tool as a flag plus three optional texts, and lists them for
 * the record writers.
 */
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// One external tool (FFmpeg or FFprobe) in the health report.
struct ToolStatus {
  bool available{};
  // An empty optional here and in the next two members is written as null, so the object has the
  // same four keys in every case.
  std::optional<std::string> path{};
  std::optional<std::string> version{};
  std::optional<std::string> error{};

  friend bool operator==(const ToolStatus&, const ToolStatus&) = default;
};

template <>
struct RecordTraits<ToolStatus> {
  static constexpr std::string_view name = "ToolStatus";
  static constexpr auto fields = std::make_tuple(
      engine::field("available", &ToolStatus::available), engine::field("path", &ToolStatus::path),
      engine::field("version", &ToolStatus::version), engine::field("error", &ToolStatus::error));
};

}  // namespace velloquin::model
