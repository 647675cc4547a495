#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "json/value.hpp"

namespace velloquin::framework {

// The arguments of a call: the parsed argument tree, or the raw bytes of a caller
// that sends a byte payload.
using RawPayload = std::vector<std::uint8_t>;
using InvokePayload = std::variant<json::Value, RawPayload>;

}  // namespace velloquin::framework
