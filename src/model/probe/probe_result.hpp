/*
 * Holds the nested records that an FFprobe report is read into, with the tables that tie each JSON
 * key to its member. The generic reader works from these tables, so a member without an entry
 * would stay unfilled. Apart from the stream list the members are optional, which keeps a value
 * the report left out distinct from a zero or an empty text.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"

namespace velloquin::model {

// The members of FFprobe's report that inspection uses, under FFprobe's own keys. Rates, counts and
// durations stay texts exactly as printed; inspection interprets them.

// One element of "streams".
struct ProbeStream {
  std::optional<std::string> codec_type{};
  std::optional<std::string> codec_name{};
  // Width and height are numbers, unlike their neighbours, so a quoted "1920" is a value of the
  // wrong type.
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
  // Independent of the stream's own duration: a container can report one where its streams do not.
  std::optional<std::string> duration{};

  friend bool operator==(const ProbeFormat&, const ProbeFormat&) = default;
};

struct ProbeResult {
  std::vector<ProbeStream> streams{};
  std::optional<ProbeFormat> format{};

  friend bool operator==(const ProbeResult&, const ProbeResult&) = default;
};

template <>
struct RecordTraits<ProbeStream> {
  static constexpr std::string_view name = "ProbeStream";
  // The order is significant: probe_stream_field returns positions in this tuple, so moving an
  // entry renumbers the keys.
  static constexpr auto fields = std::make_tuple(
      engine::field("codec_type", &ProbeStream::codec_type),
      engine::field("codec_name", &ProbeStream::codec_name), engine::field("width", &ProbeStream::width),
      engine::field("height", &ProbeStream::height),
      engine::field("avg_frame_rate", &ProbeStream::avg_frame_rate),
      engine::field("r_frame_rate", &ProbeStream::r_frame_rate),
      engine::field("nb_frames", &ProbeStream::nb_frames), engine::field("duration", &ProbeStream::duration));
};

template <>
struct RecordTraits<ProbeFormat> {
  static constexpr std::string_view name = "ProbeFormat";
  static constexpr auto fields = std::make_tuple(engine::field("duration", &ProbeFormat::duration));
};

template <>
struct RecordTraits<ProbeResult> {
  static constexpr std::string_view name = "ProbeResult";
  static constexpr auto fields = std::make_tuple(engine::field("streams", &ProbeResult::streams),
                                                 engine::field("format", &ProbeResult::format));
};

}  // namespace velloquin::model
