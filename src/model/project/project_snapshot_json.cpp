/*
 * Connects ProjectSnapshot to the generic record engine: three readers differ only in the kind of
 * input they hand over, and the writers emit either a whole object or bare members.
 */
#include "model/project/project_snapshot_json.hpp"

#include "json/writer.hpp"
#include "model/engine/flat_reader.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {

ReadResult<ProjectSnapshot> deserialize_project_snapshot(const json::Value& v) {
  return engine::from_value<ProjectSnapshot>(v);
}

ReadResult<ProjectSnapshot> project_snapshot_from_content(const json::Buffered& v) {
  return engine::from_buffered<ProjectSnapshot>(v);
}

// The engine removes the entries it takes, so the caller's object is changed; look for leftover
// keys only after this call.
ReadResult<ProjectSnapshot> project_snapshot_from_flat_map(json::BufferedObject& entries) {
  return engine::take_flattened<ProjectSnapshot>(entries);
}

void serialize_project_snapshot(json::Writer& w, const ProjectSnapshot& snapshot) {
  engine::write_record(w, snapshot);
}

void serialize_project_snapshot_fields(json::Writer& w, const ProjectSnapshot& snapshot) {
  engine::write_record_members(w, snapshot);
}

std::string project_snapshot_to_compact_json(const ProjectSnapshot& snapshot) {
  return to_compact_json(snapshot);
}

}  // namespace velloquin::model
