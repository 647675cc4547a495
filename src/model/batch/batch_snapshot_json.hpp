#pragma once

#include <string>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/read_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

// Value input: the `snapshot` argument of preflight_batch and the snapshots inside the
// save and run requests. An object in the map form, an array in the positional form.
ReadResult<BatchSnapshot> deserialize_batch_snapshot(const json::Value& v);

// The body of a batch file: takes the entries keyed defaults and jobs out of the
// document's set-aside entries and reads the snapshot from them (a repeat fails with
// "duplicate field", then "missing field `defaults`" before "missing field `jobs`");
// other entries stay for the document reader.
ReadResult<BatchSnapshot> batch_snapshot_from_flat_map(json::BufferedObject& entries);

// The map form in the writer's style, members in declaration order, absent texts as
// null, outputOverride always as an object.
void serialize_batch_snapshot_fields(json::Writer& w, const BatchSnapshot& snapshot);

// The compact text, which the batch's 4 MiB configuration limit measures.
std::string batch_snapshot_to_compact_json(const BatchSnapshot& snapshot);

}  // namespace velloquin::model
