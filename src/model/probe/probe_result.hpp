#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velloquin::model {

// The members of FFprobe's report that inspection uses, under FFprobe's own keys. Rates, counts and
// durations stay texts exactly as printed; inspection interprets them.

// One element of "streams".
struct ProbeStream {
  std::optional<std::string> codec_type{};
  std::optional<std::string> codec_name{};
  std::optional<std::uint32_t> width{};
  std::optional<std::uint32_t> height{};
  std::optional<std::string> avg_frame_rate{};
  std::optional<std::string> r_frame_rate{};
  std::optional<std::string> nb_frames{};
  std::optional<std::string> duration{};

  friend bool operator==(const ProbeStream&, const ProbeStream&) = default;
};

// The "format" block.
struct ProbeFormat {
  std::optional<std::string> duration{};

  friend bool operator==(const ProbeFormat&, const ProbeFormat&) = default;
};

struct ProbeResult {
  std::vector<ProbeStream> streams{};
  std::optional<ProbeFormat> format{};

  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

}  // namespace velloquin::model
