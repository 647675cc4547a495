#pragma once

#include <string>

#include "json/buffered.hpp"
#include "json/value.hpp"

namespace velloquin::model::engine {

// "null", "boolean `true`", "integer `-7`", "floating point `3.0`", "string \"a\"", "sequence", "map".
std::string describe_value(const json::Value& v);
std::string describe_value(const json::Buffered& v);

}  // namespace velloquin::model::engine
