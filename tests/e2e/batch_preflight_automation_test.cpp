// preflight_batch end to end, through the automation host: the reply's exact layout, the
// argument errors, and a batch refused as a whole.

#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "support/automation_calls.hpp"
#include "support/automation_host.hpp"
#include "support/batch_fixtures.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;

using testing::json_quoted;

// Fixes the command name, so the tests below supply just the reply's id and the arguments.
std::string call_line(int id, const std::string& args) {
  return testing::call_line(id, "preflight_batch", args);
}

// The command looks its argument up under the key "snapshot"; call 3 in the first test leaves that
// key out and gets an argument error.
std::string snapshot_args(const model::BatchSnapshot& snapshot) {
  return "{\"snapshot\":" + model::batch_snapshot_to_compact_json(snapshot) + "}";
}

// The reply without its elapsed time, which no run can predict.
std::string without_elapsed(const std::string& line) {
  // Cuts from the comma before the member to the next closing brace, so
  // `"warningCount":1,"elapsedMs":12}}` becomes `"warningCount":1}}`. This relies on the elapsed
  // time being the last member of its object. A line without it, such as an error reply, comes
  // back unchanged.
  const std::size_t at = line.find(",\"elapsedMs\":");
  if (at == std::string::npos) return line;
  return line.substr(0, at) + line.substr(line.find('}', at));
}

class BatchPreflightAutomation : public velloquin::testing::ScratchEnvTest {};

TEST_F(BatchPreflightAutomation, AnswersEveryJobInOrder) {
  // Resolved first, because the paths in the reply are compared as text with paths built from this
  // root.
  const fs::path root = fs::canonical(scratch_.path());
  const fs::path out = root / "out";
  auto walk = batch::test::image_job("walk", root / "images", "walk", 2);
  // The copy has the same sources and template as "walk", so both jobs ask for the base name
  // "walk_0". Under the numeric_suffix policy the later one gets "walk_0_2".
  auto again = walk;
  again.id = "again";
  auto gone = batch::test::image_job("gone", root / "images", "gone", 1);
  // With its one source gone, the job fails, yet the reply still carries an output plan for it.
  fs::remove(root / "images" / "gone_0.png");
  // The question mark is not allowed in a Windows file name, so "{project}" yields "Gone_" and a
  // warning beside the error.
  gone.projectName = "Gone?";
  gone.outputOverride.namingTemplate = "{project}";
  model::BatchSnapshot batch;
  batch.defaults = batch::test::defaults_into(out, "{source}");
  batch.defaults.collisionPolicy = model::CollisionPolicy::numeric_suffix;
  batch.jobs = {walk, again, gone};

  model::BatchSnapshot none = batch;
  none.jobs.clear();
  // One host answers four calls: a good batch, a batch without jobs, a missing argument and an
  // argument of the wrong shape. Replies are looked up by call id.
  const auto replies = velloquin::testing::run_automation_host(
      scratch_.path(), {call_line(1, snapshot_args(batch)), call_line(2, snapshot_args(none)),
                        call_line(3, "{}"), call_line(4, "{\"snapshot\":{\"defaults\":1}}")});

  const std::string folder = out.string();
  // Builds the expected plan in the reply's member order. The three output paths follow from the
  // base name, so "walk_0" gives walk_0.json, walk_0.png and walk_0_frames in the same folder.
  const auto plan = [&](const std::string& id, const std::string& base) {
    return "{\"jobId\":\"" + id + "\",\"baseName\":\"" + base +
           "\",\"destinationPath\":" + json_quoted(folder) +
           ",\"metadataPath\":" + json_quoted(folder + "/" + base + ".json") +
           ",\"sheetPath\":" + json_quoted(folder + "/" + base + ".png") +
           ",\"framesDirectory\":" + json_quoted(folder + "/" + base + "_frames") +
           ",\"skip\":false,\"replace\":false}";
  };
  // 768 + 2,048 + 67,108,864 = 67,111,680 bytes, expected for "walk" and "again" alike since they
  // share their frames; the failed job reports 0.
  const std::string estimate = std::to_string(8 * 6 * 4 * 2 * 2 + 16 * 16 * 4 * 2 + 67'108'864);
  EXPECT_EQ(without_elapsed(replies.at(1)),
            "{\"id\":1,\"ok\":{\"jobs\":["
            "{\"jobId\":\"walk\",\"state\":\"ready\",\"issues\":[],\"outputPlan\":" +
                plan("walk", "walk_0") + ",\"expectedFrames\":2,\"estimatedTemporaryBytes\":" + estimate +
                "},"
                "{\"jobId\":\"again\",\"state\":\"ready\",\"issues\":[],\"outputPlan\":" +
                plan("again", "walk_0_2") + ",\"expectedFrames\":2,\"estimatedTemporaryBytes\":" + estimate +
                "},"
                "{\"jobId\":\"gone\",\"state\":\"failed\",\"issues\":["
                "{\"code\":\"not_found\",\"severity\":\"error\",\"message\":\"The source file could not be "
                "accessed.\"},"
                "{\"code\":\"name_sanitized\",\"severity\":\"warning\",\"message\":\"Unsafe Windows filename "
                "characters were replaced deterministically.\"}],\"outputPlan\":" +
                plan("gone", "Gone_") +
                ",\"expectedFrames\":0,\"estimatedTemporaryBytes\":0}],"
                "\"blockingErrorCount\":1,\"warningCount\":1}}");
  // The comparison above removed the elapsed time, so its presence is checked separately.
  EXPECT_NE(replies.at(1).find(",\"elapsedMs\":"), std::string::npos);
  EXPECT_EQ(replies.at(2),
            "{\"id\":2,\"err\":{\"code\":\"batch_limit_exceeded\",\"detail\":null,\"message\":\"A batch must "
            "contain between 1 and 100 jobs.\"}}");
  EXPECT_EQ(replies.at(3),
            "{\"id\":3,\"err\":\"invalid args `snapshot` for command `preflight_batch`: command "
            "preflight_batch missing required key snapshot\"}");
  EXPECT_TRUE(
      replies.at(4).starts_with("{\"id\":4,\"err\":\"invalid args `snapshot` for command `preflight_batch`"))
      << replies.at(4);
}

// Each job's sources are judged after the earlier jobs' outputs were planned, and so after the
// folders their planning made.
TEST_F(BatchPreflightAutomation, AJobSeesTheFoldersEarlierJobsMade) {
  const fs::path root = fs::canonical(scratch_.path());
  auto first = batch::test::image_job("first", root / "images", "walk", 1);
  // This folder does not exist yet; planning the first job's output creates it.
  first.outputOverride.outputRoot = (root / "made").string();
  auto second = batch::test::image_job("second", root / "images", "walk", 1);
  // The second job names that folder as its source. Judged before the first job's planning it
  // would be missing; judged afterwards it exists but is a folder, hence "not a file".
  second.snapshot.source.paths = {(root / "made").string()};
  // A third job with the second's snapshot shares its outcome.
  auto third = second;
  third.id = "third";
  model::BatchSnapshot batch;
  batch.defaults = batch::test::defaults_into(root / "out", "{index}");
  batch.jobs = {first, second, third};

  const auto replies =
      velloquin::testing::run_automation_host(scratch_.path(), {call_line(1, snapshot_args(batch))});
  auto reply = json::parse_value(replies.at(1));
  ASSERT_TRUE(reply) << replies.at(1);
  const auto& jobs = reply->as_object().at("ok").as_object().at("jobs").as_array();
  ASSERT_EQ(jobs.size(), 3u);
  // Written back from the parsed reply, so with its keys in order.
  const std::string not_a_file =
      "[{\"code\":\"invalid_input\",\"message\":\"The selected source is not a "
      "file.\",\"severity\":\"error\"}]";
  // Starts at 1 to look at the two jobs that read the folder, passing over the one that made it.
  for (std::size_t i = 1; i < 3; ++i) {
    json::Writer w;
    w.value(jobs[i].as_object().at("issues"));
    EXPECT_EQ(w.take(), not_a_file) << i;
  }
  EXPECT_TRUE(fs::is_directory(root / "made"));
}

}  // namespace
}  // namespace velloquin::commands
