/*
 * Turns command results into compact JSON, and writes and reads back the recent-projects list,
 * whose read gives a plain list rather than an error.
 */
#include "model/project/project_results.hpp"

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"
#include "model/engine/text_reader.hpp"
#include "text/path_components.hpp"

namespace velloquin::model {

std::string project_save_result_to_json(ProjectSaveResult result) {
  return to_compact_json(result);
}

std::string project_load_result_to_json(ProjectLoadResult result) {
  return to_compact_json(result);
}

std::string recent_projects_to_json(const std::vector<RecentProject>& entries) {
  return json::to_compact_json(entries);
}

void serialize_project_stamp(json::Writer& w, const ProjectStamp& stamp) {
  engine::write_record(w, stamp);
}

std::string recent_project_name(std::string_view path) {
  const std::string_view stem = text::last_path_stem(path);
  // "/a/walk.velloquin" is shown as "walk", while "/" has an empty stem and takes the fallback.
  if (stem.empty()) return "Project";
  return std::string(stem);
}

std::string json_string_list_pretty(const std::vector<std::string>& paths) {
  return json::to_pretty_json(paths);
}

void json_string_list_pretty(json::Writer& w, const std::vector<std::string>& paths) {
  // The caller's writer sets the layout here, whatever its style.
  w.value(paths);
}

std::vector<std::string> recent_projects_from_text(std::string_view bytes) {
  auto paths = engine::from_json_text<std::vector<std::string>>(bytes);
  // The read error is dropped, so broken text and "[]" give the caller the same empty list.
  if (!paths) return {};
  return std::move(*paths);
}

}  // namespace velloquin::model
