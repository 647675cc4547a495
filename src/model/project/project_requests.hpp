#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "json/value.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/project/project_snapshot.hpp"
#include "model/read_result.hpp"
#include "model/requests/project_stamp.hpp"

// The arguments of save_project and relink_project. The requests skip keys they do
// not declare; the snapshot inside refuses them.
namespace velloquin::model {

struct SaveProjectRequest {
  // The project file; the store gives it the "velloquin" extension.
  std::string path{};
  ProjectSnapshot snapshot{};
  // The stamp of the file as the interface last saw it; absent for a new file.
  std::optional<ProjectStamp> expectedStamp{};
  // Save over a file that changed outside the application.
  bool overwriteExternal{};
  // Kept unchanged when given; the current time otherwise.
  std::optional<std::string> createdAt{};

  friend bool operator==(const SaveProjectRequest&, const SaveProjectRequest&) = default;
};

struct RelinkProjectRequest {
  ProjectSnapshot snapshot{};
  // The replacement source files.
  std::vector<std::string> paths{};

  friend bool operator==(const RelinkProjectRequest&, const RelinkProjectRequest&) = default;
};

template <>
struct RecordTraits<SaveProjectRequest> {
  static constexpr std::string_view name = "SaveProjectRequest";
  static constexpr auto fields =
      std::make_tuple(engine::field("path", &SaveProjectRequest::path),
                      engine::field("snapshot", &SaveProjectRequest::snapshot),
                      engine::field("expectedStamp", &SaveProjectRequest::expectedStamp),
                      engine::field("overwriteExternal", &SaveProjectRequest::overwriteExternal),
                      engine::field("createdAt", &SaveProjectRequest::createdAt));
};

template <>
struct RecordTraits<RelinkProjectRequest> {
  static constexpr std::string_view name = "RelinkProjectRequest";
  static constexpr auto fields = std::make_tuple(engine::field("snapshot", &RelinkProjectRequest::snapshot),
                                                 engine::field("paths", &RelinkProjectRequest::paths));
};

// The `request` argument of each command, `payload` being null when the call carried
// raw bytes; the error is the whole reply ("invalid args `request` for command ...").
ReadResult<SaveProjectRequest> read_save_project_request(std::string_view command,
                                                         const json::Value* payload);
ReadResult<RelinkProjectRequest> read_relink_project_request(std::string_view command,
                                                             const json::Value* payload);

}  // namespace velloquin::model
