#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/buffered.hpp"
#include "json/reader.hpp"
#include "model/engine/descriptor.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// What project and batch files share: the five envelope members that say what a file
// is, and the strict read of the document object in which the envelope and the saved
// snapshot stand side by side.
namespace velloquin::model {

// Held exactly as written (escapes resolved); the stores judge the texts.
struct DocumentEnvelope {
  std::string format{};
  std::uint32_t schemaVersion{};
  std::string applicationVersion{};
  std::string createdAt{};
  std::string modifiedAt{};

  friend bool operator==(const DocumentEnvelope&, const DocumentEnvelope&) = default;
};

template <>
struct RecordTraits<DocumentEnvelope> {
  static constexpr std::string_view name = "DocumentEnvelope";
  static constexpr auto fields =
      std::make_tuple(engine::field("format", &DocumentEnvelope::format),
                      engine::field("schemaVersion", &DocumentEnvelope::schemaVersion),
                      engine::field("applicationVersion", &DocumentEnvelope::applicationVersion),
                      engine::field("createdAt", &DocumentEnvelope::createdAt),
                      engine::field("modifiedAt", &DocumentEnvelope::modifiedAt));
};

// The envelope member a key names (matched exactly, after its escapes are resolved),
// or nothing for a key whose member belongs to the buffered entries.
enum class DocumentEnvelopeField : std::uint8_t {
  format,
  schemaVersion,
  applicationVersion,
  createdAt,
  modifiedAt
};
std::optional<DocumentEnvelopeField> document_envelope_field(std::string_view key);

// Reads the document object at the reader's position. Envelope members are read at
// once (a repeat fails with "duplicate field", a wrong type with "invalid type");
// every other member is appended to `entries` whole, as a buffered value, in the
// order written. After the closing brace the first absent envelope member fails with
// "missing field", placed just past the brace. Anything but an object fails with
// "invalid type: <found>, expected struct <name>".
json::ReadStatus read_document_object(json::Reader& r, std::string_view name, DocumentEnvelope& envelope,
                                      json::BufferedObject& entries);

// Whether the envelope's texts are sound once the document has been read: a version
// that is not blank after trimming, and two RFC 3339 date-times.
bool envelope_values_are_valid(const DocumentEnvelope& envelope);

// The envelope of a document this version of the program writes now.
DocumentEnvelope new_document_envelope(std::string_view format, std::uint32_t schema_version, std::string created_at,
                                       std::string modified_at);

// The five envelope members, in order, into an object the caller has opened.
void write_document_envelope(json::Writer& w, const DocumentEnvelope& envelope);

}  // namespace velloquin::model
