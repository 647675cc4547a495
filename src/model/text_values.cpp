/*
 * Reads optional values from JSON text through one shared template, which the two public functions
 * instantiate for strings and 32-bit numbers.
 */
#include "model/text_values.hpp"

#include <utility>

#include "model/engine/text_reader.hpp"

namespace velloquin::model {

namespace {

template <class T>
json::ReadResult<std::optional<T>> optional_from_json(json::Reader& reader) {
  std::optional<T> out;
  // The reader's error is passed on as it is; an empty optional in a successful result therefore
  // means null, not failure.
  if (auto s = engine::read_from_text(reader, out); !s) return std::unexpected(std::move(s.error()));
  return out;
}

}  // namespace

json::ReadResult<std::optional<std::string>> optional_text_from_json(json::Reader& reader) {
  return optional_from_json<std::string>(reader);
}

json::ReadResult<std::optional<std::uint32_t>> optional_u32_from_json(json::Reader& reader) {
  return optional_from_json<std::uint32_t>(reader);
}

}  // namespace velloquin::model
