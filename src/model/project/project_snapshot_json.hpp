#pragma once

#include <string>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/project/project_snapshot.hpp"
#include "model/read_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The JSON forms of a project snapshot. Every reader takes an object in the map form
// or an array in the positional form (the bounds block excepted, which is an object
// only) and returns the whole record or the one reading error that ended the read.
namespace velloquin::model {

// Value input (a command's arguments): keys visited in ascending byte order, so of
// several faults the one under the smallest key is reported.
ReadResult<ProjectSnapshot> deserialize_project_snapshot(const json::Value& v);

// Buffered input (a batch file's job): the order of the text, a repeated key refused;
// a positional array that is too long fails with "invalid length <n>, expected <N>
// elements in sequence". No position: the document reader adds it.
ReadResult<ProjectSnapshot> project_snapshot_from_content(const json::Buffered& v);

// The body of a project file: takes the entries keyed source, extraction,
// selectedFrames, preview, canvas, sheet, export, processing or bounds out of the
// document's set-aside entries and reads the snapshot from them. Other entries stay
// for the document reader, which refuses the first of them.
ReadResult<ProjectSnapshot> project_snapshot_from_flat_map(json::BufferedObject& entries);

// The map form, members in declaration order, in the writer's style: compact in
// command results and as the key under which preflight remembers a checked snapshot,
// indented in batch files.
void serialize_project_snapshot(json::Writer& w, const ProjectSnapshot& snapshot);
// The nine members alone, into the object a project document has opened.
void serialize_project_snapshot_fields(json::Writer& w, const ProjectSnapshot& snapshot);

// The compact text of a snapshot.
std::string project_snapshot_to_compact_json(const ProjectSnapshot& snapshot);

}  // namespace velloquin::model
