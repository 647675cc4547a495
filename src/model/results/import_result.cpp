/*
 * Writes an imported source as one flat object: the kind tag goes first, then std::visit picks the
 * form the variant holds and appends its members.
 */
#include "model/results/import_result.hpp"

#include <variant>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/results/video_info.hpp"

namespace velloquin::model {

void write_json_value(json::Writer& w, const ImportedSource& source) {
  w.begin_object();
  w.member("kind", imported_source_kind(source));
  std::visit([&w](const auto& form) { engine::write_record_members(w, form); }, source);
  w.end_object();
}

}  // namespace velloquin::model
