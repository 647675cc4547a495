#pragma once

#include <string>

#include "model/metadata/export_metadata.hpp"

namespace velloquin::model {

// The "<name>.json" document of an export: indented with two spaces a level, keys in declaration order,
// absent members and non-finite floats as null, nested records one level deeper. The text ends at the
// closing brace: the file carries no line feed after it.
std::string serialize_export_metadata(const ExportMetadataDocument& document);

}  // namespace velloquin::model
