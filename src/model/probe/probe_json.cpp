/*
 * Binds the probe records to the generic text reader, so the field tables in their RecordTraits
 * decide which keys are read and into which member.
 */
#include "model/probe/probe_json.hpp"

#include <utility>

#include "model/engine/text_reader.hpp"

namespace velloquin::model {

json::ReadResult<ProbeResult> probe_result_from_json_text(std::string_view text) {
  return engine::from_json_text<ProbeResult>(text);
}

json::ReadStatus deserialize_probe_stream(json::Reader& reader, ProbeStream& out) {
  return engine::read_from_text(reader, out);
}
json::ReadResult<std::optional<ProbeFormat>> optional_probe_format_from_json(json::Reader& reader) {
  std::optional<ProbeFormat> out;
  if (auto s = engine::read_from_text(reader, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

std::optional<std::size_t> probe_stream_field(std::string_view key) {
  const std::size_t index = engine::field_index<ProbeStream>(key);
  // field_index answers an unknown key with the field count, one past the last valid index.
  if (index == engine::field_count<ProbeStream>()) return std::nullopt;
  return index;
}

}  // namespace velloquin::model
