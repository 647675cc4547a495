/*
 * Feeds JSON command payloads to the readers of the save and relink requests and compares either
 * the record they build or the exact error text. Valid requests come with named keys and as
 * positional arrays, and both the snapshot text and the expected record are taken from shared
 * fixtures, so those two must stay in step. Refusals are compared as whole strings, prefix
 * included, so a change of wording in the readers shows up here.
 */
#include "model/project/project_requests.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

// Text that is not JSON gets an answer of its own, so a mistyped row cannot pass for a refusal by
// the reader.
std::string save_outcome(std::string_view payload_text) {
  auto payload = json::parse_value(payload_text);
  if (!payload) return "bad test text";
  auto r = read_save_project_request("save_project", &*payload);
  return r ? std::string("ok") : r.error();
}

TEST(ProjectRequests, SaveRequestInBothForms) {
  const std::string snapshot = test::snapshot_json();
  auto payload = json::parse_value(R"({"request":{"path":"/p/hero","snapshot":)" + snapshot +
                                   R"(,"overwriteExternal":true,"createdAt":null,"notes":[1]}})");
  ASSERT_TRUE(payload);
  auto request = read_save_project_request("save_project", &*payload);
  ASSERT_TRUE(request) << request.error();
  // The payload has no `expectedStamp` and a null `createdAt`; both must come out as nullopt.
  EXPECT_EQ(*request,
            (SaveProjectRequest{"/p/hero", test::sample_snapshot(), std::nullopt, true, std::nullopt}));

  auto positional =
      json::parse_value(R"({"request":["/p/hero",)" + snapshot +
                        R"(,[3,1700000000000,"e71fa2190541574b"],false,"2026-01-02T03:04:05Z"]})");
  ASSERT_TRUE(positional);
  auto from_array = read_save_project_request("save_project", &*positional);
  ASSERT_TRUE(from_array) << from_array.error();
  EXPECT_EQ(from_array->expectedStamp, (ProjectStamp{3, 1'700'000'000'000, "e71fa2190541574b"}));
  EXPECT_EQ(from_array->createdAt, "2026-01-02T03:04:05Z");

  const std::string prefix = "invalid args `request` for command `save_project`: ";
  // A member that may be missing by key must still hold its place in an array: without `createdAt`
  // there are 4 elements, not 5.
  EXPECT_EQ(save_outcome(R"({"request":["/p/hero",)" + snapshot + ",null,false]}"),
            prefix + "invalid length 4, expected struct SaveProjectRequest with 5 elements");
  EXPECT_EQ(save_outcome(R"({"request":{"snapshot":)" + snapshot + R"(,"overwriteExternal":false}})"),
            prefix + "missing field `path`");
  // The request skips keys it does not know; its snapshot does not.
  EXPECT_EQ(save_outcome(R"({"request":{"path":"p","overwriteExternal":false,"snapshot":)" +
                         snapshot.substr(0, snapshot.size() - 1) + R"(,"name":"x"}}})"),
            prefix +
                "unknown field `name`, expected one of `source`, `extraction`, `selectedFrames`, `preview`, "
                "`canvas`, `sheet`, `export`, `processing`, `bounds`");
  EXPECT_EQ(save_outcome(R"({"request":"p"})"),
            prefix + "invalid type: string \"p\", expected struct SaveProjectRequest");
  // Here the `request` key itself is absent, which is reported behind the same prefix as errors
  // inside it.
  EXPECT_EQ(save_outcome(R"({})"), prefix + "command save_project missing required key request");
}

TEST(ProjectRequests, RelinkRequestInBothForms) {
  const std::string snapshot = test::snapshot_json();
  auto payload = json::parse_value(R"({"request":[)" + snapshot + R"(,["/new/run.mp4"]]})");
  ASSERT_TRUE(payload);
  auto request = read_relink_project_request("relink_project", &*payload);
  ASSERT_TRUE(request) << request.error();
  EXPECT_EQ(*request, (RelinkProjectRequest{test::sample_snapshot(), {"/new/run.mp4"}}));
  // The first path is valid, so the error comes from the second element; it names neither the
  // index nor the field.
  auto bad = json::parse_value(R"({"request":{"snapshot":)" + snapshot + R"(,"paths":["a",1]}})");
  ASSERT_TRUE(bad);
  EXPECT_EQ(
      read_relink_project_request("relink_project", &*bad).error(),
      "invalid args `request` for command `relink_project`: invalid type: integer `1`, expected a string");
}

}  // namespace
}  // namespace velloquin::model
