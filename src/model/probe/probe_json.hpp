#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/reader.hpp"
#include "json/reader_error.hpp"
#include "model/probe/probe_result.hpp"

// Reading FFprobe's report straight from its captured text. Keys are FFprobe's own, matched exactly; every
// other key is skipped at every level (its value must still be well-formed JSON); null is the same as
// absent; a value of the wrong type makes the whole report unreadable. Each record may also come as an
// array of its members (2, 8 and 1 elements); surplus elements are "trailing characters".
namespace velloquin::model {

// The whole report and nothing after it but whitespace. The error's text() is "<reason> at line L column C".
json::ReadResult<ProbeResult> probe_result_from_json_text(std::string_view text);

// One record at the reader's position.
json::ReadStatus deserialize_probe_stream(json::Reader& reader, ProbeStream& out);

// Null gives none; any other value is read as the format block.
json::ReadResult<std::optional<ProbeFormat>> optional_probe_format_from_json(json::Reader& reader);

// The member number of a stream key (codec_type 0 .. duration 7), or none for a key that is skipped.
std::optional<std::size_t> probe_stream_field(std::string_view key);

}  // namespace velloquin::model
