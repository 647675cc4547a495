/*
 * Turns a metadata document into JSON text through the generic record writer.
 */
#include "model/metadata/export_metadata_json.hpp"

#include "model/engine/record_writer.hpp"

namespace velloquin::model {

std::string serialize_export_metadata(const ExportMetadataDocument& document) {
  return to_pretty_json(document);
}

}  // namespace velloquin::model
