#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/reader.hpp"
#include "model/engine/descriptor.hpp"

// The loose first read of a project or batch file, which tells a file of another kind or
// version from a broken one before the strict read.
namespace velloquin::model {

// What a document says it is. Absent and null give none.
struct DocumentHeader {
  std::optional<std::string> format{};
  std::optional<std::uint32_t> schemaVersion{};

  friend bool operator==(const DocumentHeader&, const DocumentHeader&) = default;
};

template <>
struct RecordTraits<DocumentHeader> {
  static constexpr std::string_view name = "DocumentHeader";
  static constexpr auto fields =
      std::make_tuple(engine::field("format", &DocumentHeader::format),
                      engine::field("schemaVersion", &DocumentHeader::schemaVersion));
};

// How the two documents read their headers: the record's name in the errors, and whether
// the members read past count against the nesting budget. A project's header read is
// bounded as its strict read is; a batch's reads past members of any depth.
struct DocumentHeaderRules {
  std::string_view record_name;
  json::SkippedNesting skipped;
};

inline constexpr DocumentHeaderRules kProjectHeaderRules{"ProjectHeader", json::SkippedNesting::budgeted};
inline constexpr DocumentHeaderRules kBatchHeaderRules{"BatchHeader", json::SkippedNesting::unbounded};

// The whole file's bytes: one object (or the array [format, schemaVersion]) followed only
// by whitespace; "format" and "schemaVersion" typed and at most once each, every other
// member skipped unread. Any other value fails with "invalid type: <found>, expected
// struct <name>", a short array with "invalid length <n>, expected struct <name> with 2
// elements".
json::ReadResult<DocumentHeader> read_document_header(std::string_view bytes,
                                                      const DocumentHeaderRules& rules);

}  // namespace velloquin::model
