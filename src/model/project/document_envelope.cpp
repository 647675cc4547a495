/*
 * Reads, checks, writes and creates the header fields of a document. Reading makes one pass over
 * the object: header members go straight into the envelope, and other members are buffered in
 * order for the caller to interpret. It checks presence, repeats and types, while the rules for
 * the values sit in envelope_values_are_valid, a separate call.
 */
#include "model/project/document_envelope.hpp"

#include <bitset>

#include "config/identity.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "model/engine/messages.hpp"
#include "model/engine/record_writer.hpp"
#include "model/engine/text_reader.hpp"
#include "model/time/rfc3339.hpp"
#include "text/white_space.hpp"

namespace velloquin::model {

std::optional<DocumentEnvelopeField> document_envelope_field(std::string_view key) {
  const std::size_t index = engine::field_index<DocumentEnvelope>(key);
  if (index == engine::field_count<DocumentEnvelope>()) return std::nullopt;
  return static_cast<DocumentEnvelopeField>(index);
}

// On failure envelope and entries keep whatever was read before the fault, so use them only after
// success.
json::ReadStatus read_document_object(json::Reader& r, std::string_view name, DocumentEnvelope& envelope,
                                      json::BufferedObject& entries) {
  auto kind = r.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind != json::ValueKind::object)
    return engine::text_detail::type_error(r, engine::struct_expected(name));
  if (auto s = r.begin_object(); !s) return s;
  std::bitset<engine::field_count<DocumentEnvelope>()> seen;
  for (;;) {
    auto key = r.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    const auto field = document_envelope_field(**key);
    if (!field) {
      // The key's view lasts only until the next read.
      std::string member_key(**key);
      auto value = json::read_buffered(r);
      if (!value) return std::unexpected(std::move(value.error()));
      // Repeated keys are all kept here; detecting them is left to whoever reads the buffer.
      entries.push_back(json::BufferedMember{std::move(member_key), std::move(*value)});
      continue;
    }
    const auto index = static_cast<std::size_t>(*field);
    // The key's view is still usable because its value has not been read yet.
    if (seen.test(index)) return std::unexpected(r.error_here(engine::duplicate_field(**key)));
    seen.set(index);
    json::ReadStatus status;
    // The index is known only at run time and the members differ in type, so with_field passes the
    // matching descriptor to the lambda, which hands its result out through status.
    engine::with_field<DocumentEnvelope>(
        index, [&](const auto& f) { status = engine::read_from_text(r, envelope.*(f.pointer)); });
    if (!status) return status;
  }
  // Goes by declaration order, so of several missing members the first declared is reported.
  for (std::size_t index = 0; index < seen.size(); ++index) {
    if (!seen.test(index)) {
      return std::unexpected(
          r.error_here(engine::missing_field(engine::field_keys<DocumentEnvelope>()[index])));
    }
  }
  return {};
}

bool envelope_values_are_valid(const DocumentEnvelope& envelope) {
  // Trimming makes a version of nothing but white space count as empty, so "  " is refused; format
  // and schemaVersion play no part in the result.
  return !text::trim_white_space(envelope.applicationVersion).empty() &&
         time::is_rfc3339_date_time(envelope.createdAt) && time::is_rfc3339_date_time(envelope.modifiedAt);
}

void write_document_envelope(json::Writer& w, const DocumentEnvelope& envelope) {
  engine::write_record_members(w, envelope);
}

DocumentEnvelope new_document_envelope(std::string_view format, std::uint32_t schema_version, std::string created_at,
                                       std::string modified_at) {
  return DocumentEnvelope{
      .format = std::string(format),
      .schemaVersion = schema_version,
      .applicationVersion = std::string(config::kVersion),
      .createdAt = std::move(created_at),
      .modifiedAt = std::move(modified_at),
  };
}

}  // namespace velloquin::model
