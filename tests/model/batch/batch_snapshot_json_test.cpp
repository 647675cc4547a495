/*
 * Checks how a batch snapshot is read from JSON, written back and taken from command arguments.
 * The same text goes through two readers: one works on a parsed value, the other on a buffered
 * member list as found in a batch file. They mostly agree, but differ on duplicate keys, key
 * order, unknown top-level keys and a few messages, so the case table holds one expected result
 * for each. The last test covers the request wrappers, which put the argument key and command name
 * in front of the reader's error.
 */
#include "model/batch/batch_snapshot_json.hpp"

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "model/batch/batch_requests.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::model {
namespace {

// Also serves as expected writer output in the round-trip test, so its keys must stay in the order
// the writer uses.
const std::string kDefaults =
    R"({"outputRoot":"/out","namingTemplate":"{project}-{index}","frozenDate":"2026-03-14",)"
    R"("collisionPolicy":"numeric_suffix","failurePolicy":"stop"})";

// The extra text is pasted straight after the snapshot member, so it must be empty or begin with a
// comma, as in ,"projectName":null.
std::string job(std::string_view extra = "") {
  return R"({"id":"walk","snapshot":)" + test::snapshot_json() + std::string(extra) + "}";
}

// Both parts are pasted in unchecked, which lets a case pass an array for the defaults or an
// object for the jobs.
std::string batch(std::string_view defaults, std::string_view jobs) {
  return R"({"defaults":)" + std::string(defaults) + R"(,"jobs":)" + std::string(jobs) + "}";
}

// Folds the outcome into one string: "ok" or the reader's message. Text that does not even parse
// gets its own prefix, so a typo in a case can't pass for a refusal by the reader.
std::string from_value_text(std::string_view text) {
  auto v = json::parse_value(text);
  if (!v) return "bad test text: " + v.error().text();
  auto r = deserialize_batch_snapshot(*v);
  return r ? std::string("ok") : r.error();
}

// A batch file's body: the members set aside beside the envelope.
std::string from_file_body(std::string_view text) {
  auto v = json::parse_buffered(text);
  if (!v) return "bad test text: " + v.error().text();
  if (!v->is_object()) return "not an object";
  // The reader takes the members it knows out of this list, so it works on a local copy that can
  // be inspected afterwards.
  json::BufferedObject entries = v->as_object();
  auto r = batch_snapshot_from_flat_map(entries);
  if (!r) return r.error();
  // An unknown top-level member is not an error on this path. It stays in the list, and its key is
  // reported so that a case can expect it, as in "left comment".
  return entries.empty() ? "ok" : "left " + entries.front().key;
}

// The record that kDefaults with a single plain job() stands for. The two have to be changed
// together, because the tests compare one with the other.
BatchSnapshot sample_batch() {
  BatchSnapshot b;
  b.defaults = BatchDefaults{"/out", "{project}-{index}", "2026-03-14", CollisionPolicy::numeric_suffix,
                             FailurePolicy::stop};
  b.jobs.push_back(BatchJobSnapshot{"walk", std::nullopt, test::sample_snapshot(), {}});
  return b;
}

// A parse failure is recorded against the running test and a default value returned, so the caller
// goes on and may fail a second time further down.
json::Value parsed(std::string_view text) {
  auto v = json::parse_value(text);
  EXPECT_TRUE(v) << text;
  return v ? std::move(*v) : json::Value();
}

TEST(BatchSnapshotJson, ReadsAndWritesTheSameRecord) {
  const std::string text = batch(kDefaults, "[" + job() + "]");
  auto value = deserialize_batch_snapshot(parsed(text));
  ASSERT_TRUE(value) << value.error();
  EXPECT_EQ(*value, sample_batch());
  // The members are held in a named variable because the parse result is a temporary that is gone
  // after this statement, and because the reader changes the list.
  json::BufferedObject entries = json::parse_buffered(text)->as_object();
  auto body = batch_snapshot_from_flat_map(entries);
  ASSERT_TRUE(body) << body.error();
  EXPECT_EQ(*body, sample_batch());

  // Setting the project name and one override member makes both optional parts show up in the
  // text. The name contains quotes to exercise escaping, and the override's unset output root is
  // expected as null.
  BatchSnapshot written = sample_batch();
  written.jobs[0].projectName = "Hero \"2\"";
  written.jobs[0].outputOverride.namingTemplate = "{source}";
  const std::string compact = batch_snapshot_to_compact_json(written);
  EXPECT_EQ(compact, batch(kDefaults,
                           R"([{"id":"walk","projectName":"Hero \"2\"","snapshot":)" + test::snapshot_json() +
                               R"(,"outputOverride":{"outputRoot":null,"namingTemplate":"{source}"}}])"));
  // Reading the written text must give back an equal record, so nothing set above may be lost on
  // the way out or in.
  EXPECT_EQ(deserialize_batch_snapshot(parsed(compact)), written);
}

// Each row is read twice. Where the two columns differ, the input form is the reason: {"stop":{}}
// is refused as a value but accepted from a file, and five elements for a job are refused by both
// in different words. A repeated `fps` or `defaults` gets through as a value and is a duplicate
// field error from a file.
TEST(BatchSnapshotJson, RefusalsAndTheirOrderDependOnTheInput) {
  struct Case {
    std::string text;
    std::string value;  // a command argument
    std::string file;   // a batch file's body
  };
  // Needed on its own for the positional jobs, since job() can only build the object form.
  const std::string snapshot = test::snapshot_json();
  // Unknown-field messages list the accepted names in declaration order, so adding a member to the
  // defaults changes this text.
  const std::string defaults_keys =
      "one of `outputRoot`, `namingTemplate`, `frozenDate`, `collisionPolicy`, `failurePolicy`";
  // Fills the three text members with empty strings, which are accepted, and leaves both policies
  // to the caller. Without them the result would be a missing-field error instead of the one a row
  // is after.
  const auto defaults_with = [](std::string_view member) {
    return R"({"outputRoot":"","namingTemplate":"","frozenDate":"",)" + std::string(member) + "}";
  };
  // An unknown key inside a job's snapshot is refused on both paths, unlike one beside `defaults`
  // and `jobs`, which the file path leaves in place.
  const std::string listed_snapshot =
      "unknown field `notes`, expected one of `source`, `extraction`, `selectedFrames`, `preview`, `canvas`, "
      "`sheet`, `export`, `processing`, `bounds`";
  // Variant names are matched by exact case, so `Skip_Existing` is refused although
  // `skip_existing` is listed.
  const std::string collision_variants =
      "unknown variant `Skip_Existing`, expected one of `ask_before_run`, `skip_existing`, "
      "`replace_existing`, "
      "`numeric_suffix`, `fail`";
  // The rows also fix what counts as absent. An `outputOverride` may be missing, {} or hold a null
  // member, but may not be null itself, whereas `projectName` may be null. A policy is either its
  // name or a map with that one name and null. If several members are missing, the first declared
  // is named: without `frozenDate` and `failurePolicy`, only `frozenDate` is reported. For
  // {"jobs":5,"defaults":7} the value reader stops at the 7 and the file reader at the 5.
  const Case cases[] = {
      {batch(kDefaults, "[]"), "ok", "ok"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":"continue")"), "[" + job() + "]"),
       "ok", "ok"},
      {batch(kDefaults, "[" + job(R"(,"outputOverride":{})") + "]"), "ok", "ok"},
      {batch(kDefaults, "[" + job(R"(,"outputOverride":{"outputRoot":null})") + "]"), "ok", "ok"},
      {batch(kDefaults, "[" + job(R"(,"outputOverride":null)") + "]"),
       "invalid type: null, expected struct BatchOutputOverride",
       "invalid type: null, expected struct BatchOutputOverride"},
      {batch(kDefaults, "[" + job(R"(,"projectName":null)") + "]"), "ok", "ok"},
      {batch(kDefaults, "[" + job(R"(,"outputOverride":{"outputRoot":"/o","zip":1})") + "]"),
       "unknown field `zip`, expected `outputRoot` or `namingTemplate`",
       "unknown field `zip`, expected `outputRoot` or `namingTemplate`"},
      {batch(kDefaults, "[" + job(R"(,"name":"x")") + "]"),
       "unknown field `name`, expected one of `id`, `projectName`, `snapshot`, `outputOverride`",
       "unknown field `name`, expected one of `id`, `projectName`, `snapshot`, `outputOverride`"},
      {batch(kDefaults, R"([{"snapshot":)" + snapshot + "}]"), "missing field `id`", "missing field `id`"},
      {batch(kDefaults, R"([{"id":"a"}])"), "missing field `snapshot`", "missing field `snapshot`"},
      {batch(defaults_with(R"("collisionPolicy":"Skip_Existing","failurePolicy":"stop")"), "[]"),
       collision_variants, collision_variants},
      {batch(defaults_with(R"("collisionPolicy":3,"failurePolicy":"stop")"), "[]"),
       "invalid type: integer `3`, expected string or map",
       "invalid type: integer `3`, expected string or map"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":{"stop":null})"), "[]"), "ok", "ok"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":{"stop":1})"), "[]"),
       "invalid type: integer `1`, expected unit", "invalid type: integer `1`, expected unit"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":{"stop":null,"continue":null})"),
             "[]"),
       "invalid value: map, expected map with a single key",
       "invalid value: map, expected map with a single key"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":{"stop":{}})"), "[]"),
       "invalid type: map, expected unit", "ok"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":"Stop")"), "[]"),
       "unknown variant `Stop`, expected `continue` or `stop`",
       "unknown variant `Stop`, expected `continue` or `stop`"},
      {batch(defaults_with(R"("collisionPolicy":"fail","failurePolicy":"stop","outputroot":"x")"), "[]"),
       "unknown field `outputroot`, expected " + defaults_keys,
       "unknown field `outputroot`, expected " + defaults_keys},
      {batch(R"({"outputRoot":"","namingTemplate":"","collisionPolicy":"fail"})", "[]"),
       "missing field `frozenDate`", "missing field `frozenDate`"},
      {batch(R"(["/out","{index}","2026-01-01","fail","stop"])", "[]"), "ok", "ok"},
      {batch(R"(["/out","{index}","2026-01-01","fail"])", "[]"),
       "invalid length 4, expected struct BatchDefaults with 5 elements",
       "invalid length 4, expected struct BatchDefaults with 5 elements"},
      // Jobs in positional form: three elements suffice, two do not, five are too many.
      {batch(kDefaults, R"([["walk",null,)" + snapshot + "]]"), "ok", "ok"},
      {batch(kDefaults, R"([["walk",null,)" + snapshot + ",[null,null]]]"), "ok", "ok"},
      {batch(kDefaults, R"([["walk",null,)" + snapshot + ",null]]"),
       "invalid type: null, expected struct BatchOutputOverride",
       "invalid type: null, expected struct BatchOutputOverride"},
      {batch(kDefaults, R"([["walk",null]])"),
       "invalid length 2, expected struct BatchJobSnapshot with 4 elements",
       "invalid length 2, expected struct BatchJobSnapshot with 4 elements"},
      {batch(kDefaults, R"([["walk",null,)" + snapshot + ",{},1]]"),
       "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {batch(kDefaults, "[7]"), "invalid type: integer `7`, expected struct BatchJobSnapshot",
       "invalid type: integer `7`, expected struct BatchJobSnapshot"},
      {batch(kDefaults, R"({"a":1})"), "invalid type: map, expected a sequence",
       "invalid type: map, expected a sequence"},
      // The job's snapshot follows the project's rules with either input.
      {batch(kDefaults,
             R"([{"id":"a","snapshot":)" + snapshot.substr(0, snapshot.size() - 1) + R"(,"notes":1}}])"),
       listed_snapshot, listed_snapshot},
      {batch(kDefaults, R"([{"id":"a","snapshot":)" +
                            test::object_text(test::with(test::snapshot_members(), "preview",
                                                         R"({"fps":10,"loop":true,"fps":12})")) +
                            "}]"),
       "ok", "duplicate field `fps`"},
      // Value input visits keys in byte order; a file's body in the order of its text.
      {R"({"jobs":5,"defaults":7})", "invalid type: integer `7`, expected struct BatchDefaults",
       "invalid type: integer `5`, expected a sequence"},
      {R"({"defaults":)" + kDefaults + R"(,"defaults":)" + kDefaults + R"(,"jobs":[]})", "ok",
       "duplicate field `defaults`"},
      {R"({"jobs":[]})", "missing field `defaults`", "missing field `defaults`"},
      {R"({})", "missing field `defaults`", "missing field `defaults`"},
      {R"({"defaults":)" + kDefaults + "}", "missing field `jobs`", "missing field `jobs`"},
      {batch(kDefaults, "[]").insert(1, R"("comment":"x",)"),
       "unknown field `comment`, expected `defaults` or `jobs`", "left comment"},
  };
  // Snapshots make the texts long, so a failure prints at most the first 300 characters, enough to
  // recognise the row.
  for (const Case& c : cases) {
    EXPECT_EQ(from_value_text(c.text), c.value) << c.text.substr(0, 300);
    EXPECT_EQ(from_file_body(c.text), c.file) << c.text.substr(0, 300);
  }
}

TEST(BatchSnapshotJson, CommandArgumentsNameTheirKeyAndCommand) {
  const std::string good = batch(kDefaults, "[" + job() + "]");
  const json::Value preflight_payload = parsed(R"({"snapshot":)" + good + "}");
  auto preflight = read_preflight_batch_snapshot("preflight_batch", &preflight_payload);
  ASSERT_TRUE(preflight) << preflight.error();
  EXPECT_EQ(*preflight, sample_batch());
  // Two things are wrong here, a number for `defaults` and an unknown `x`. Keys are visited in
  // byte order, so `defaults` is reached first and is the one reported.
  const json::Value extra = parsed(R"({"snapshot":{"defaults":1,"jobs":[],"x":1}})");
  EXPECT_EQ(
      read_preflight_batch_snapshot("preflight_batch", &extra).error(),
      "invalid args `snapshot` for command `preflight_batch`: invalid type: integer `1`, expected struct "
      "BatchDefaults");
  // A null payload pointer stands for a call that carried raw bytes instead of JSON, and gets a
  // message of its own.
  EXPECT_EQ(read_preflight_batch_snapshot("preflight_batch", nullptr).error(),
            "invalid args `snapshot` for command `preflight_batch`: command preflight_batch expected a value "
            "for key "
            "snapshot but the IPC call used a bytes payload");

  // The request ignores its unknown `extra` member, although the snapshot inside it refuses
  // unknown members.
  const json::Value run_payload =
      parsed(R"({"request":{"runId":"r1","snapshot":)" + good + R"(,"confirmWarnings":true,"extra":[1]}})");
  auto run = read_run_batch_request("run_batch", &run_payload);
  ASSERT_TRUE(run) << run.error();
  EXPECT_EQ(*run, (RunBatchRequest{"r1", sample_batch(), true}));
  // A request may also be an array, read by position as run id, snapshot and confirmation flag.
  const json::Value run_array_payload = parsed(R"({"request":["r1",)" + good + ",false]}");
  auto run_array = read_run_batch_request("run_batch", &run_array_payload);
  ASSERT_TRUE(run_array) << run_array.error();
  EXPECT_FALSE(run_array->confirmWarnings);
  // The confirmation flag can't be left off the end: two elements give a length error, not a
  // default of false.
  const json::Value short_run = parsed(R"({"request":["r1",)" + good + "]}");
  EXPECT_EQ(read_run_batch_request("run_batch", &short_run).error(),
            "invalid args `request` for command `run_batch`: invalid length 2, expected struct "
            "RunBatchRequest with 3 "
            "elements");

  // Leaves out `createdAt`, which by name is optional: the read succeeds and the member stays
  // empty. The stamp is given in full so that each of its parts can be compared.
  const json::Value save_payload =
      parsed(R"({"request":{"path":"/b.velloquin-batch","snapshot":)" + good +
             R"(,"expectedStamp":{"size":3,"modifiedMillis":1700000000000,"contentHash":"e71fa2190541574b"},)"
             R"("overwriteExternal":false}})");
  auto save = read_save_batch_request("save_batch", &save_payload);
  ASSERT_TRUE(save) << save.error();
  EXPECT_EQ(save->expectedStamp, (ProjectStamp{3, 1'700'000'000'000, "e71fa2190541574b"}));
  EXPECT_FALSE(save->createdAt);
  // By position the null is the expected stamp, followed by the overwrite flag and the creation
  // time.
  const json::Value save_array_payload =
      parsed(R"({"request":["/b",)" + good + R"(,null,true,"2026-01-02T03:04:05Z"]})");
  auto save_array = read_save_batch_request("save_batch", &save_array_payload);
  ASSERT_TRUE(save_array) << save_array.error();
  EXPECT_EQ(save_array->createdAt, "2026-01-02T03:04:05Z");
  // `createdAt` may be missing from an object but not from an array, so four elements are refused.
  // A job in positional form is more lenient and may drop its last element.
  const json::Value short_save = parsed(R"({"request":["/b",)" + good + R"(,null,true]})");
  EXPECT_EQ(read_save_batch_request("save_batch", &short_save).error(),
            "invalid args `request` for command `save_batch`: invalid length 4, expected struct "
            "SaveBatchRequest with "
            "5 elements");
}

}  // namespace
}  // namespace velloquin::model
