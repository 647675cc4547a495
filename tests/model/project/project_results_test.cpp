/*
 * Pins the exact JSON text written for save results, load results, project stamps and the list of
 * recent projects, and the way that list is read back from its file. Writers are compared byte for
 * byte, so member order, spacing and number format are all part of the contract. The reader of the
 * recent file reports no error: text it cannot use gives an empty list. Display names are derived
 * from the path text alone.
 */
#include "model/project/project_results.hpp"

#include <gtest/gtest.h>

#include "json/writer.hpp"
#include "model/project/project_snapshot_json.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

TEST(ProjectResults, SaveAndLoadResultsAreCompactWithEveryMember) {
  const ProjectStamp stamp{3, 1'700'000'000'123, "e71fa2190541574b"};
  // The head has no closing brace: a save result ends right after the snapshot, while a load
  // result goes on with `imported` and `missingPaths`.
  const std::string head =
      R"({"projectPath":"/p/hero.velloquin","stamp":{"size":3,"modifiedMillis":1700000000123,)"
      R"("contentHash":"e71fa2190541574b"},"createdAt":"2026-01-02T03:04:05Z","modifiedAt":"2026-03-14T09:26:53Z",)"
      R"("snapshot":)" +
      test::snapshot_json();
  ProjectSaveResult save{"/p/hero.velloquin", stamp, "2026-01-02T03:04:05Z", "2026-03-14T09:26:53Z",
                         test::sample_snapshot()};
  EXPECT_EQ(project_save_result_to_json(save), head + "}");

  // Without an import the key is still written, as null, so a consumer finds the same members in
  // both outcomes.
  ProjectLoadResult missing{save.projectPath, stamp,        save.createdAt,    save.modifiedAt,
                            save.snapshot,    std::nullopt, {"/clips/run.mp4"}};
  EXPECT_EQ(project_load_result_to_json(missing),
            head + R"(,"imported":null,"missingPaths":["/clips/run.mp4"]})");

  // The initializer has no kind; the writer adds `"kind":"video"` in front of the video's own
  // members.
  ImportResult imported{"/cache/ws/1", ImportedVideo{"/clips/run.mp4", "run.mp4",
                                                     VideoInfo{2.0, 640, 360, 24.0, "24 fps", "h264", 48}}};
  ProjectLoadResult found{save.projectPath, stamp, save.createdAt, save.modifiedAt, save.snapshot,
                          imported,         {}};
  EXPECT_EQ(
      project_load_result_to_json(found),
      head +
          R"(,"imported":{"workspacePath":"/cache/ws/1","source":{"kind":"video","sourcePath":"/clips/run.mp4",)"
          R"("sourceName":"run.mp4","info":{"durationSeconds":2.0,"width":640,"height":360,"frameRate":24.0,)"
          R"("frameRateLabel":"24 fps","codec":"h264","estimatedFrameCount":48}}},"missingPaths":[]})");
}

TEST(ProjectResults, RecentEntriesAndTheirFile) {
  EXPECT_EQ(recent_projects_to_json({{"/p/hero.velloquin", "hero", false}, {"/gone/x.velloquin", "x", true}}),
            R"([{"path":"/p/hero.velloquin","name":"hero","missing":false},)"
            R"({"path":"/gone/x.velloquin","name":"x","missing":true}])");
  EXPECT_EQ(recent_projects_to_json({}), "[]");
  // Quotes and backslashes in a path must be escaped; the list puts one entry on a line with two
  // spaces of indent, but an empty list stays `[]`.
  EXPECT_EQ(json_string_list_pretty({"/p/a \"b\".velloquin", "/p/c\\d.velloquin"}),
            "[\n  \"/p/a \\\"b\\\".velloquin\",\n  \"/p/c\\\\d.velloquin\"\n]");
  EXPECT_EQ(json_string_list_pretty({}), "[]");
  json::Writer w;
  serialize_project_stamp(w, ProjectStamp{0, 0, "cbf29ce484222325"});
  EXPECT_EQ(w.text(), R"({"size":0,"modifiedMillis":0,"contentHash":"cbf29ce484222325"})");
}

TEST(ProjectResults, RecentFileTextReadsAsAListOfTextsOrNothing) {
  using List = std::vector<std::string>;
  EXPECT_EQ(recent_projects_from_text("[\n  \"/p/a.velloquin\",\n  \"/p/\\u00e9.velloquin\"\n]"),
            (List{"/p/a.velloquin", "/p/\xC3\xA9.velloquin"}));
  EXPECT_EQ(recent_projects_from_text(" [] \n\t"), List{});
  // One defect discards the whole list: `["a", 5]` gives nothing, not the valid first entry. Text
  // after the array, a missing bracket and a trailing comma count as defects too.
  for (const char* bad : {"", "{}", "5", "null", "[\"a\", 5]", "[\"a\"] x", "[\"a\"", "[[\"a\"]]", "\"a\"",
                          "[\"a\",]"}) {
    EXPECT_EQ(recent_projects_from_text(bad), List{}) << bad;
  }
}

TEST(ProjectResults, RecentNamesAreTheLastComponentsStem) {
  // Trailing slashes and "." components are dropped first, then only the last extension goes, so
  // `walk.cycle.velloquin` keeps `walk.cycle`. A name whose only dot leads it is kept whole. Paths
  // with no usable last component, such as "/" or one ending in "..", fall back to "Project".
  const std::pair<const char*, const char*> cases[] = {
      {"/p/hero.velloquin", "hero"},
      {"/p/walk.cycle.velloquin", "walk.cycle"},
      {"/p/.velloquin", ".velloquin"},
      {"/p/noext", "noext"},
      {"/p/hero.velloquin/", "hero"},
      {"/p/hero.velloquin//.", "hero"},
      {"/p/ends.", "ends"},
      {"relative.velloquin", "relative"},
      {"/", "Project"},
      {"", "Project"},
      {".", "Project"},
      {"/p/..", "Project"},
      {"/p/caf\xC3\xA9.velloquin", "caf\xC3\xA9"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(recent_project_name(path), name) << path;
}

}  // namespace
}  // namespace velloquin::model
