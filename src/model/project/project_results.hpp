#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/project/project_snapshot.hpp"
#include "model/requests/project_stamp.hpp"
#include "model/results/import_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The answers of the project commands, each written once as the command's compact reply.
namespace velloquin::model {

struct ProjectSaveResult {
  // The canonical path of the saved file, as text.
  std::string projectPath{};
  ProjectStamp stamp{};
  std::string createdAt{};
  std::string modifiedAt{};
  // The request's snapshot, as the request gave it.
  ProjectSnapshot snapshot{};

  friend bool operator==(const ProjectSaveResult&, const ProjectSaveResult&) = default;
};

struct ProjectLoadResult {
  std::string projectPath{};
  ProjectStamp stamp{};
  std::string createdAt{};
  std::string modifiedAt{};
  // The stored snapshot with its source paths made absolute.
  ProjectSnapshot snapshot{};
  // The media re-imported into a new workspace; absent when a source is missing.
  std::optional<ImportResult> imported{};
  // The source paths, in the snapshot's order, that name no existing file.
  std::vector<std::string> missingPaths{};

  friend bool operator==(const ProjectLoadResult&, const ProjectLoadResult&) = default;
};

// One entry of list_recent_projects.
struct RecentProject {
  // The stored path, unchanged.
  std::string path{};
  std::string name{};
  // True unless the path names an existing file.
  bool missing{};

  friend bool operator==(const RecentProject&, const RecentProject&) = default;
};

template <>
struct RecordTraits<ProjectSaveResult> {
  static constexpr std::string_view name = "ProjectSaveResult";
  static constexpr auto fields =
      std::make_tuple(engine::field("projectPath", &ProjectSaveResult::projectPath),
                      engine::field("stamp", &ProjectSaveResult::stamp),
                      engine::field("createdAt", &ProjectSaveResult::createdAt),
                      engine::field("modifiedAt", &ProjectSaveResult::modifiedAt),
                      engine::field("snapshot", &ProjectSaveResult::snapshot));
};

template <>
struct RecordTraits<ProjectLoadResult> {
  static constexpr std::string_view name = "ProjectLoadResult";
  static constexpr auto fields =
      std::make_tuple(engine::field("projectPath", &ProjectLoadResult::projectPath),
                      engine::field("stamp", &ProjectLoadResult::stamp),
                      engine::field("createdAt", &ProjectLoadResult::createdAt),
                      engine::field("modifiedAt", &ProjectLoadResult::modifiedAt),
                      engine::field("snapshot", &ProjectLoadResult::snapshot),
                      engine::field("imported", &ProjectLoadResult::imported),
                      engine::field("missingPaths", &ProjectLoadResult::missingPaths));
};

template <>
struct RecordTraits<RecentProject> {
  static constexpr std::string_view name = "RecentProject";
  static constexpr auto fields = std::make_tuple(engine::field("path", &RecentProject::path),
                                                 engine::field("name", &RecentProject::name),
                                                 engine::field("missing", &RecentProject::missing));
};

// The compact replies.
std::string project_save_result_to_json(ProjectSaveResult result);
std::string project_load_result_to_json(ProjectLoadResult result);
// The list_recent_projects reply: a JSON array of the entries' objects.
std::string recent_projects_to_json(const std::vector<RecentProject>& entries);

void serialize_project_stamp(json::Writer& w, const ProjectStamp& stamp);

// The display name of a recent path: its last component without the extension (the
// part from the component's last dot on; a component whose only dot leads keeps it).
// "/" is the separator and trailing ones are ignored; a path with no such component
// (empty, a root, or ending in "..") is named "Project".
std::string recent_project_name(std::string_view path);

// The recent-projects file's text: "[", each path on its own line indented by two
// spaces, "]" on its own line ("[]" for none); no line feed after the bracket.
std::string json_string_list_pretty(const std::vector<std::string>& paths);
void json_string_list_pretty(json::Writer& w, const std::vector<std::string>& paths);

// The paths of a recent-projects file: exactly one JSON array of texts followed only by
// white space. Anything else (not JSON, another shape, an element that is not a text)
// holds no paths, so that a damaged file is read as an empty list and then replaced.
std::vector<std::string> recent_projects_from_text(std::string_view bytes);

}  // namespace velloquin::model
