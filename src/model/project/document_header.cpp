/*
 * Peeks at the first value to choose between an object read, an array read and a type error, then
 * lets the three outcomes meet in one status check.
 */
#include "model/project/document_header.hpp"

#include "model/engine/messages.hpp"
#include "model/engine/text_reader.hpp"

namespace velloquin::model {

json::ReadResult<DocumentHeader> read_document_header(std::string_view bytes,
                                                      const DocumentHeaderRules& rules) {
  json::Reader r(bytes, rules.skipped);
  DocumentHeader header;
  auto kind = r.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  json::ReadStatus status;
  if (*kind == json::ValueKind::object) {
    status = engine::text_detail::read_object(r, header);
  } else if (*kind == json::ValueKind::array) {
    status = engine::text_detail::read_array(r, header, rules.record_name);
  } else {
    status = engine::text_detail::type_error(r, engine::struct_expected(rules.record_name));
  }
  if (!status) return std::unexpected(std::move(status.error()));
  // Runs only after a good read, so a fault inside the value is reported ahead of text that trails
  // it.
  if (auto s = r.finish(); !s) return std::unexpected(std::move(s.error()));
  return header;
}

}  // namespace velloquin::model
