#pragma once

#include <string>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/engine/integer_rules.hpp"

namespace velloquin::model::engine {

// "null", "boolean `true`", "integer `-7`", "floating point `3.0`", "string \"a\"", "sequence", "map".
// An integer written beyond 64 bits is described as LargeIntegers says: a command argument's as
// the float it reads as, unless told otherwise; a buffered one, set aside from a file, as written.
std::string describe_value(const json::Value& v, LargeIntegers large = LargeIntegers::as_floats);
std::string describe_value(const json::Buffered& v);

}  // namespace velloquin::model::engine
