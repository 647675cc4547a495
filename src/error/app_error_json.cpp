/*
 * Turns errors and their codes into JSON, either as a value tree or straight through a writer;
 * both ways take the code's text from error_code_text.
 */
#include "error/app_error_json.hpp"

#include <string>

namespace velloquin::error {

json::Value app_error_to_json_value(const AppError& error) {
  json::Object object;
  object.emplace("code", std::string(error_code_text(error.code)));
  object.emplace("message", error.message);
  // The key is kept with a null, so a reader finds all three members.
  object.emplace("detail", error.detail ? json::Value(*error.detail) : json::Value(nullptr));
  return json::Value(std::move(object));
}

void write_app_error_json(json::Writer& writer, const AppError& error) {
  // The writer puts members out in call order, so reordering these calls changes the text.
  writer.begin_object();
  writer.member("code", error_code_text(error.code));
  writer.member("message", error.message);
  writer.member("detail", error.detail);
  writer.end_object();
}

json::Value error_code_to_json_value(ErrorCode code) {
  return json::Value(std::string(error_code_text(code)));
}

void write_error_code_json(json::Writer& writer, ErrorCode code) {
  writer.value(error_code_text(code));
}

}  // namespace velloquin::error
