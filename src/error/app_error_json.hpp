#pragma once

#include "error/app_error.hpp"
#include "json/value.hpp"
#include "json/writer.hpp"

namespace velloquin::error {

// The error object of command replies. Its keys sort, so as text it reads
// {"code":...,"detail":...,"message":...}; an absent detail is null.
json::Value app_error_to_json_value(const AppError& error);

// The error inside a batch job's result, members in declaration order:
// {"code":...,"message":...,"detail":...}. Written through the writer's own
// style; that result is always compact.
void write_app_error_json(json::Writer& writer, const AppError& error);

// An error code as a JSON string holding its text ("invalid_input").
json::Value error_code_to_json_value(ErrorCode code);
void write_error_code_json(json::Writer& writer, ErrorCode code);

// Lets AppError and ErrorCode stand as values in other writers (optional members, lists).
inline void write_json_value(json::Writer& writer, const AppError& error) {
  write_app_error_json(writer, error);
}
inline void write_json_value(json::Writer& writer, ErrorCode code) {
  write_error_code_json(writer, code);
}

}  // namespace velloquin::error
