#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>

#include "model/engine/descriptor.hpp"
#include "model/uint128.hpp"

namespace velloquin::model {

// The fingerprint of a saved project or batch file, by which a later save notices outside changes.
// Computed from the file on disk, never stored in it; the interface sends it back as expectedStamp.
struct ProjectStamp {
  // The file's length in bytes.
  std::uint64_t size{};
  // Last-write time in whole milliseconds since 1970-01-01 00:00 UTC; 0 for a time before 1970.
  UInt128 modifiedMillis{};
  // The 64-bit FNV-1a hash of the file's bytes as 16 lower-case hexadecimal digits.
  std::string contentHash{};

  friend bool operator==(const ProjectStamp&, const ProjectStamp&) = default;
};

template <>
struct RecordTraits<ProjectStamp> {
  static constexpr std::string_view name = "ProjectStamp";
  static constexpr auto fields =
      std::make_tuple(engine::field("size", &ProjectStamp::size),
                      engine::field("modifiedMillis", &ProjectStamp::modifiedMillis),
                      engine::field("contentHash", &ProjectStamp::contentHash));
};

}  // namespace velloquin::model
