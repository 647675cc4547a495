#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "json/reader.hpp"
#include "json/reader_error.hpp"

// Optional values read straight from JSON text, as FFprobe's report and the loose headers of project and
// batch files hold them: null (after any whitespace) is none, a value of the member's type is the value.
namespace velloquin::model {

// A JSON string gives its text; any other value fails with the invalid-type error expecting "a string"; a
// literal beginning with n that is not null fails with "expected ident".
json::ReadResult<std::optional<std::string>> optional_text_from_json(json::Reader& reader);

// A JSON integer from 0 to 4294967295 gives the number; a negative or larger integer fails with the
// invalid-value error, a float or any other value with the invalid-type error, both expecting "u32".
json::ReadResult<std::optional<std::uint32_t>> optional_u32_from_json(json::Reader& reader);

}  // namespace velloquin::model
