/*
 * Ties the generic record engine to BatchSnapshot, so callers can read and write it without
 * including the engine's flat reader or record writer.
 */
#include "model/batch/batch_snapshot_json.hpp"

#include "json/writer.hpp"
#include "model/engine/flat_reader.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {

ReadResult<BatchSnapshot> deserialize_batch_snapshot(const json::Value& v) {
  return engine::from_value<BatchSnapshot>(v);
}

// Matching entries leave `entries` before they are read, so they are gone from it even when the
// read fails.
ReadResult<BatchSnapshot> batch_snapshot_from_flat_map(json::BufferedObject& entries) {
  return engine::take_flattened<BatchSnapshot>(entries);
}

void serialize_batch_snapshot_fields(json::Writer& w, const BatchSnapshot& snapshot) {
  engine::write_record_members(w, snapshot);
}

std::string batch_snapshot_to_compact_json(const BatchSnapshot& snapshot) {
  return to_compact_json(snapshot);
}

}  // namespace velloquin::model
