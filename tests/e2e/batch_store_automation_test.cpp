// save_batch and load_batch end to end, through the automation host: the file as it stands on
// disk, the paths stored relative and answered absolute, the missing sources per job, the
// stamp handshake, and the documents a load refuses.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/batch/batch_file.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "support/automation_calls.hpp"
#include "support/automation_session.hpp"
#include "support/batch_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;

using testing::compact;
using testing::error_code;
using testing::json_quoted;
using testing::member;
using testing::Reply;

// The arguments of one save_batch request, built with positional braces so that a test writes just
// the leading fields it cares about. The two _json members hold finished JSON text: a string value
// must be quoted by the caller, and the default is a JSON null.
struct Save {
  std::string path;
  model::BatchSnapshot snapshot;
  std::string stamp_json = "null";
  bool overwrite = false;
  std::string created_at_json = "null";
};

// The path is quoted here and the snapshot serialized here, while stamp_json and created_at_json
// are spliced in as they stand. A bare date in created_at_json would therefore break the request
// itself rather than test the answer to it.
std::string save_args(const Save& save) {
  return "{\"request\":{\"path\":" + json_quoted(save.path) +
         ",\"snapshot\":" + model::batch_snapshot_to_compact_json(save.snapshot) +
         ",\"expectedStamp\":" + save.stamp_json +
         ",\"overwriteExternal\":" + (save.overwrite ? "true" : "false") +
         ",\"createdAt\":" + save.created_at_json + "}}";
}

// load_batch takes its path at the top level, without the "request" wrapper that save_args adds.
std::string path_args(const fs::path& path) {
  return "{\"path\":" + json_quoted(path.native()) + "}";
}

// Builds the end of a failed reply, from the "err" key to the brace that closes the whole reply.
// Comparing it with Reply::rest pins code, message and a null detail at once, so errors that carry
// a detail are spelled out by their tests instead.
std::string error_rest(std::string_view code, std::string_view message) {
  return "\"err\":{\"code\":\"" + std::string(code) + "\",\"detail\":null,\"message\":\"" +
         std::string(message) + "\"}}";
}

// Gives each test its own tree, in which b is the batch folder and other lies beside it, so paths
// on both sides of the folder boundary are at hand. b/run/2.png is left out although three_jobs
// names it; a test that wants no missing source writes it first.
class BatchStoreAutomation : public velloquin::testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Expected paths are compared as text, so symlinks and dot components are resolved once,
    // before any path is built from the root.
    root_ = fs::canonical(scratch_.path());
    for (const char* name : {"b/walk/1.png", "b/walk/2.png", "b/run/1.png", "b/jump.png", "other/far.png"}) {
      fs::create_directories((root_ / name).parent_path());
      velloquin::testing::write_text(root_ / name, "png");
    }
  }

  // The name must be relative: joining an absolute one with / would discard root_. The file need
  // not exist.
  std::string in(const char* name) const { return (root_ / name).native(); }

  // A batch with absolute paths throughout, mixing what can be stored relative to b with what
  // cannot: run has one source in other between two in b, and jump sends its output to other.
  // Tests compare loads against it, so its job order and ids matter to them.
  model::BatchSnapshot three_jobs() const {
    model::BatchSnapshot batch;
    batch.defaults =
        model::BatchDefaults{in("b/out"), "{project}-{index}", "2026-03-14",
                             model::CollisionPolicy::numeric_suffix, model::FailurePolicy::continue_};
    batch.jobs = {batch::test::listed_job("walk", {in("b/walk/1.png"), in("b/walk/2.png")}),
                  batch::test::listed_job("run", {in("b/run/1.png"), in("other/far.png"), in("b/run/2.png")}),
                  batch::test::listed_job("jump", {in("b/jump.png")})};
    batch.jobs[2].outputOverride.outputRoot = in("other");
    return batch;
  }

  // Raises the id before sending, so a test's calls are numbered from 1 without repeats, and waits
  // for the reply. Each call therefore sees the files the one before it left behind.
  Reply call(testing::AutomationSession& session, const std::string& cmd, const std::string& args) {
    return testing::call_and_wait(session, ++next_id_, cmd, args);
  }

  fs::path root_;
  // Starts again at 0 for each test, because the framework builds a new fixture object every time.
  int next_id_ = 0;
};

TEST_F(BatchStoreAutomation, SavedRelativeAndLoadedBackAbsolute) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  // Written now so that its removal further down is what makes the source missing.
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  const model::BatchSnapshot batch = three_jobs();

  // The path has no extension, so b/plan must come back as b/plan.velloquin-batch. The given
  // createdAt must reach both the reply and the file unchanged.
  Reply saved = call(session, "save_batch",
                     save_args({in("b/plan"), batch, "null", false, json_quoted("2026-01-02T03:04:05Z")}));
  ASSERT_TRUE(saved.ok) << saved.line;
  const fs::path file = root_ / "b" / "plan.velloquin-batch";
  EXPECT_EQ(member(saved.value, "batchPath").as_string(), file.native());
  EXPECT_EQ(member(saved.value, "createdAt").as_string(), "2026-01-02T03:04:05Z");
  // The reply repeats the snapshot with its absolute paths, not the relative form that went to
  // disk. Both sides pass through compact, so spacing cannot make them differ.
  EXPECT_EQ(compact(member(saved.value, "snapshot")),
            compact(*json::parse_value(model::batch_snapshot_to_compact_json(batch))));
  // The comma after the number ends the match: without it, a true size of 1234 would also be found
  // in a reported 12345.
  EXPECT_NE(saved.line.find("\"stamp\":{\"size\":" + std::to_string(fs::file_size(file)) + ","),
            std::string::npos);

  const std::string text = velloquin::testing::read_text(file);
  // The host picks this time, so it is taken from the reply and then required in the file and in
  // the later load.
  const std::string modified = member(saved.value, "modifiedAt").as_string();
  // Pins the header's key order and two-space indent. If "defaults" were absent, find would return
  // npos, substr would yield the whole text and the comparison would fail.
  EXPECT_EQ(text.substr(0, text.find("\"defaults\"")),
            "{\n  \"format\": \"com.dorva.velloquin.batch\",\n  \"schemaVersion\": 1,\n"
            "  \"applicationVersion\": \"0.1.0\",\n  \"createdAt\": \"2026-01-02T03:04:05Z\",\n"
            "  \"modifiedAt\": \"" +
                modified + "\",\n  ");
  EXPECT_TRUE(text.ends_with("\n}\n"));
  // Decoding alone leaves the stored strings as they are, which is what lets the relative forms be
  // checked here; the load command is what makes them absolute.
  auto stored = model::decode_batch_file(text);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  EXPECT_EQ(stored->batch.defaults.outputRoot, "out");
  EXPECT_EQ(stored->batch.jobs[0].snapshot.source.paths,
            (std::vector<std::string>{"walk/1.png", "walk/2.png"}));
  // Within one job the choice is made per path. The source in other stays absolute, since
  // "../other/far.png" would be refused as traversal on the next load.
  EXPECT_EQ(stored->batch.jobs[1].snapshot.source.paths,
            (std::vector<std::string>{"run/1.png", in("other/far.png"), "run/2.png"}));
  EXPECT_EQ(stored->batch.jobs[2].outputOverride.outputRoot, in("other"));

  // The extension is kept in any letter case and set otherwise.
  EXPECT_TRUE(call(session, "save_batch", save_args({in("b/Plan.Velloquin-Batch"), batch})).ok);
  // Two files now differ just in letter case, so this needs a file system that tells them apart.
  // On another, the save without a stamp would have met the existing plan and ended in a conflict.
  EXPECT_TRUE(fs::exists(root_ / "b" / "Plan.Velloquin-Batch"));
  // The .json ending is replaced, which turns the target into b/plan.velloquin-batch. That file
  // exists and no stamp is given, hence the conflict.
  EXPECT_EQ(error_code(call(session, "save_batch", save_args({in("b/plan.json"), batch}))), "conflict");
  EXPECT_FALSE(fs::exists(root_ / "b" / "plan.json"));

  // One source of the middle job goes missing; the load says so for that job alone.
  fs::remove(root_ / "b" / "run" / "2.png");
  Reply loaded = call(session, "load_batch", path_args(file));
  ASSERT_TRUE(loaded.ok) << loaded.line;
  // The keys are job ids. Jobs with nothing missing get no entry at all, not an empty list.
  EXPECT_EQ(compact(member(loaded.value, "missingByJob")),
            "{\"run\":[" + json_quoted(in("b/run/2.png")) + "]}");
  // A missing source is reported but stays in the snapshot, so the loaded batch still equals the
  // saved one.
  EXPECT_EQ(compact(member(loaded.value, "snapshot")),
            compact(*json::parse_value(model::batch_snapshot_to_compact_json(batch))));
  // With the file untouched, save and load answer the same stamp, so either one can serve as
  // expectedStamp for the next save.
  EXPECT_EQ(compact(member(loaded.value, "stamp")), compact(member(saved.value, "stamp")));
  EXPECT_EQ(member(loaded.value, "modifiedAt").as_string(), modified);
  EXPECT_EQ(member(loaded.value, "batchPath").as_string(), file.native());

  // An empty default root is kept empty.
  model::BatchSnapshot rootless = batch;
  // Empty must not be resolved like a relative path, or it would come back as the batch folder
  // itself.
  rootless.defaults.outputRoot = "";
  ASSERT_TRUE(call(session, "save_batch", save_args({in("b/rootless"), rootless})).ok);
  Reply loaded_rootless = call(session, "load_batch", path_args(root_ / "b" / "rootless.velloquin-batch"));
  ASSERT_TRUE(loaded_rootless.ok) << loaded_rootless.line;
  EXPECT_EQ(member(member(member(loaded_rootless.value, "snapshot"), "defaults"), "outputRoot").as_string(),
            "");
  EXPECT_EQ(session.finish(), 0);
}

// The steps depend on one another: every save or outside edit changes what is on disk, and so
// which stamp the next save may present.
TEST_F(BatchStoreAutomation, TheStampGuardsAgainstOutsideChanges) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  const model::BatchSnapshot batch = three_jobs();
  const fs::path file = root_ / "b" / "plan.velloquin-batch";
  Reply saved = call(session, "save_batch", save_args({file.native(), batch}));
  ASSERT_TRUE(saved.ok) << saved.line;
  // Kept as JSON text because save_args inserts it unquoted.
  const std::string stamp = compact(member(saved.value, "stamp"));

  // Without a stamp a save can create a file but not replace one, even when the content is the
  // same batch.
  EXPECT_EQ(call(session, "save_batch", save_args({file.native(), batch})).rest,
            error_rest("conflict", "A batch already exists at this location."));
  EXPECT_TRUE(call(session, "save_batch", save_args({file.native(), batch, stamp})).ok);
  // Read after the second save, so that the edit below starts from what is on disk now.
  const std::string current = velloquin::testing::read_text(file);
  // Edited outside: same length, another byte.
  std::string edited = current;
  // The first "0.1.0" is the applicationVersion, which becomes "9.1.0". The size in the stamp
  // stays the same, so the change has to be noticed by something other than length, and the
  // document still loads.
  edited[edited.find("0.1.0")] = '9';
  velloquin::testing::write_text(file, edited);
  // Loaded before the refused save, to obtain a stamp that describes the edited file.
  Reply load_stamp = call(session, "load_batch", path_args(file));
  EXPECT_EQ(call(session, "save_batch", save_args({file.native(), batch, stamp})).rest,
            error_rest("batch_changed_externally", "The batch file changed outside Velloquin."));
  // The refusal must leave the outside edit on disk byte for byte.
  EXPECT_EQ(velloquin::testing::read_text(file), edited);
  ASSERT_TRUE(load_stamp.ok) << load_stamp.line;
  // A stamp from a load made after the edit is enough to save over it.
  EXPECT_TRUE(call(session, "save_batch",
                   save_args({file.native(), batch, compact(member(load_stamp.value, "stamp"))}))
                  .ok);
  // overwriteExternal lets the save through with the very stamp that was refused above.
  EXPECT_TRUE(call(session, "save_batch", save_args({file.native(), batch, stamp, true})).ok);
  fs::remove(file);
  // A stamp says that a file is expected, so its absence counts as an outside change. The same
  // save with a null stamp would be an ordinary first one.
  EXPECT_EQ(error_code(call(session, "save_batch", save_args({file.native(), batch, stamp}))),
            "batch_changed_externally");

  // A createdAt that a load would refuse is refused before anything is written.
  const fs::path fresh = root_ / "fresh" / "x.velloquin-batch";
  EXPECT_EQ(call(session, "save_batch",
                 save_args({fresh.native(), batch, "null", false, json_quoted("2024-01-01")}))
                .rest,
            error_rest("batch_malformed", "The batch version or timestamps are invalid."));
  // Even the parent folder is absent, which shows that the timestamp is checked before directories
  // are made.
  EXPECT_FALSE(fs::exists(root_ / "fresh"));
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(BatchStoreAutomation, LoadRefusesWhatIsNoSoundBatch) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  Reply saved = call(session, "save_batch", save_args({in("b/plan"), three_jobs()}));
  ASSERT_TRUE(saved.ok) << saved.line;
  const std::string text = velloquin::testing::read_text(root_ / "b" / "plan.velloquin-batch");
  // Variants are written into b itself, so their relative paths resolve against the same folder as
  // in the saved file.
  const auto load = [&](const std::string& name, const std::string& content) {
    velloquin::testing::write_text(root_ / "b" / name, content);
    return call(session, "load_batch", path_args(root_ / "b" / name));
  };
  // Changes the first match only. If the text is not found, replace gets npos and throws, so a
  // change in the file's layout fails the test instead of loading an unedited batch.
  const auto replaced = [&](std::string_view from, std::string_view to) {
    std::string edited = text;
    edited.replace(edited.find(from), from.size(), to);
    return edited;
  };

  // The limit is the file's size: whitespace after the document counts too.
  const std::size_t limit = 4'194'304;
  // 4,194,304 is 4 * 1024 * 1024. A text of 2,000 bytes gets 4,192,304 spaces and just fits, while
  // one space more is refused. The text must be shorter than the limit, or the unsigned
  // subtraction wraps.
  EXPECT_TRUE(load("full.velloquin-batch", text + std::string(limit - text.size(), ' ')).ok);
  EXPECT_EQ(load("over.velloquin-batch", text + std::string(limit - text.size() + 1, ' ')).rest,
            error_rest("batch_too_large", "The batch exceeds the 4 MiB safety limit."));

  const std::string unsupported = "This Velloquin batch format or schema version is not supported.";
  const std::string traversal = "A relative batch path contains traversal.";
  // Each row is a file's content and the exact error it must give. "WALK" collides with "walk", so
  // ids are unique regardless of letter case. The doubled backslashes are JSON escapes for one,
  // and `walk\..\..\1.png` is refused because a backslash separates components in this check too.
  // In "not json" the n can only begin null, so the error falls on column 2.
  const struct {
    std::string content;
    std::string rest;
  } refused[] = {
      {replaced("velloquin.batch", "velloquin.project"), error_rest("batch_unsupported", unsupported)},
      {replaced("\"schemaVersion\": 1", "\"schemaVersion\": 2"),
       error_rest("batch_unsupported", unsupported)},
      {"not json",
       "\"err\":{\"code\":\"batch_malformed\",\"detail\":\"expected ident at line 1 column 2\","
       "\"message\":\"The batch is not valid JSON.\"}}"},
      {replaced("\"id\": \"run\"", "\"id\": \"WALK\""),
       error_rest("batch_malformed", "Batch job identifiers must be non-empty and unique.")},
      {replaced("\"walk/1.png\"", "\"..\\\\walk\\\\1.png\""), error_rest("unsafe_path", traversal)},
      {replaced("\"walk/1.png\"", "\"walk\\\\..\\\\..\\\\1.png\""), error_rest("unsafe_path", traversal)},
      {replaced("\"outputRoot\": \"out\"", "\"outputRoot\": \"../out\""),
       error_rest("unsafe_path", traversal)},
  };
  // The index gives every row its own file and names the failing row in the output.
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_EQ(load("refused" + std::to_string(i) + ".velloquin-batch", refused[i].content).rest,
              refused[i].rest)
        << i;
  }
  Reply unknown =
      load("unknown.velloquin-batch", replaced("\"defaults\": {", "\"extra\": 1,\n  \"defaults\": {"));
  EXPECT_EQ(error_code(unknown), "batch_malformed");
  // On a failure value holds the error object, so its fields are read with member as in a
  // successful reply.
  EXPECT_EQ(member(unknown.value, "message").as_string(), "The batch structure is invalid.");
  // Only the beginning is compared, since line and column depend on the layout of the file.
  EXPECT_TRUE(member(unknown.value, "detail").as_string().starts_with("unknown field `extra` at line "));
  // An ordinal beyond 64 bits is out of range as it was written, not a float.
  Reply wide = load("wide.velloquin-batch", replaced("\"ordinal\": 0", "\"ordinal\": 18446744073709551616"));
  // The number is 2^64, one more than the largest unsigned 64-bit value. The detail must repeat
  // its 20 digits exactly, which a number rounded into a float could not give back.
  EXPECT_EQ(member(wide.value, "message").as_string(), "The batch structure is invalid.") << wide.line;
  EXPECT_TRUE(member(wide.value, "detail")
                  .as_string()
                  .starts_with("invalid value: integer `18446744073709551616`, expected u64 at line "))
      << wide.line;

  Reply missing = call(session, "load_batch", path_args(root_ / "b" / "none.velloquin-batch"));
  EXPECT_EQ(missing.rest,
            "\"err\":{\"code\":\"not_found\",\"detail\":\"No such file or directory (os error 2)\","
            "\"message\":\"The batch file could not be opened.\"}}");
  EXPECT_EQ(session.finish(), 0);
}

// Here only a path that starts with "/" is absolute: a drive-letter text names a folder inside
// the batch folder, and it climbs out of it like any other relative path.
TEST_F(BatchStoreAutomation, StoredPathsAreJudgedAndResolvedByOneRule) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  // A real folder named "C:" lets the sound paths further down resolve to something on disk.
  fs::create_directories(root_ / "b" / "C:");
  velloquin::testing::write_text(root_ / "b" / "C:" / "inside.png", "png");
  // From b, "C:/../../outside.png" enters C:, returns to b and ends in the root, where this file
  // exists. A load that let the path through would find it, so the refusal cannot come from a
  // missing source.
  velloquin::testing::write_text(root_ / "outside.png", "png");
  ASSERT_TRUE(call(session, "save_batch", save_args({in("b/plan"), three_jobs()})).ok);
  const std::string text = velloquin::testing::read_text(root_ / "b" / "plan.velloquin-batch");
  // Edits the first match in the saved text, writes it under a new name in b and loads it. The
  // text to replace must occur, or replace throws.
  const auto load = [&](const std::string& name, std::string_view from, std::string_view to) {
    std::string edited = text;
    edited.replace(edited.find(from), from.size(), to);
    velloquin::testing::write_text(root_ / "b" / name, edited);
    return call(session, "load_batch", path_args(root_ / "b" / name));
  };
  const std::string traversal = error_rest("unsafe_path", "A relative batch path contains traversal.");

  EXPECT_EQ(load("source.velloquin-batch", "\"walk/1.png\"", "\"C:/../../outside.png\"").rest, traversal);
  Reply root =
      load("root.velloquin-batch", "\"outputRoot\": \"out\"", "\"outputRoot\": \"C:/../../escaped\"");
  EXPECT_EQ(root.rest, traversal);
  // Runs just when the refusal did not happen. The preflight creates output folders, so a path
  // that slipped through would then show up as the escaped folder checked next.
  if (root.ok) {
    call(session, "preflight_batch", "{\"snapshot\":" + compact(member(root.value, "snapshot")) + "}");
  }
  EXPECT_FALSE(fs::exists(root_ / "escaped"));

  // Without "..", the same texts stay inside.
  std::string inside = text;
  // The counts are the lengths of the replaced texts with their quotes: 10 characters and 2 quotes
  // make 12, and the key, colon, space and "out" make 12 + 1 + 1 + 5 = 19.
  inside.replace(inside.find("\"walk/1.png\""), 12, "\"C:/inside.png\"");
  inside.replace(inside.find("\"outputRoot\": \"out\""), 19, "\"outputRoot\": \"C:/out\"");
  velloquin::testing::write_text(root_ / "b" / "inside.velloquin-batch", inside);
  Reply loaded = call(session, "load_batch", path_args(root_ / "b" / "inside.velloquin-batch"));
  ASSERT_TRUE(loaded.ok) << loaded.line;
  // Refers into loaded, which has to outlive it.
  const json::Value& snapshot = member(loaded.value, "snapshot");
  EXPECT_EQ(member(member(snapshot, "defaults"), "outputRoot").as_string(), in("b/C:/out"));
  const json::Value& walk = member(snapshot, "jobs").as_array()[0];
  EXPECT_EQ(member(member(member(walk, "snapshot"), "source"), "paths").as_array()[0].as_string(),
            in("b/C:/inside.png"));
  // Empty because C:/inside.png was found under b, and because run/2.png was written at the start.
  EXPECT_EQ(compact(member(loaded.value, "missingByJob")), "{}");
  ASSERT_TRUE(call(session, "preflight_batch", "{\"snapshot\":" + compact(snapshot) + "}").ok);
  // Created by the preflight, since the setup made only the C: folder above it. This shows that
  // planning uses the same resolved path as the load.
  EXPECT_TRUE(fs::is_directory(root_ / "b" / "C:" / "out"));
  EXPECT_EQ(session.finish(), 0);
}

// A "./" followed by "/" starts no path at the root: an old file holding such sources and output
// root loads them inside its folder, and the preflight plans and creates nothing outside it.
TEST_F(BatchStoreAutomation, ADotAndADoubledSlashKeepStoredPathsInsideTheBatchFolder) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  fs::create_directories(root_ / "outside");
  // This file exists, so if the source were taken for the absolute path it would not be listed as
  // missing.
  velloquin::testing::write_text(root_ / "outside" / "o.png", "png");
  ASSERT_TRUE(call(session, "save_batch", save_args({in("b/plan"), three_jobs()})).ok);
  std::string text = velloquin::testing::read_text(root_ / "b" / "plan.velloquin-batch");
  const std::string source = (root_ / "outside" / "o.png").native();
  const std::string escaped = (root_ / "escaped").native();
  // With the root at /tmp/s the stored text is ".//tmp/s/outside/o.png". Dropping "./" alone would
  // leave an absolute path; the expected result is "/tmp/s/b/tmp/s/outside/o.png".
  text.replace(text.find("\"walk/1.png\""), 12, json_quoted("./" + source));
  text.replace(text.find("\"outputRoot\": \"out\""), 19, "\"outputRoot\": " + json_quoted("./" + escaped));
  // Dots and doubled slashes in the middle of a path disappear as well, so this still names
  // b/walk/2.png, which exists.
  text.replace(text.find("\"walk/2.png\""), 12, "\".//./walk//2.png\"");
  const fs::path file = root_ / "b" / "dotted.velloquin-batch";
  velloquin::testing::write_text(file, text);

  Reply loaded = call(session, "load_batch", path_args(file));
  ASSERT_TRUE(loaded.ok) << loaded.line;
  const json::Value& snapshot = member(loaded.value, "snapshot");
  // Joined as text because escaped begins with a slash: the path operator / would drop b and give
  // the outside path.
  EXPECT_EQ(member(member(snapshot, "defaults"), "outputRoot").as_string(), in("b") + escaped);
  const json::Value& walk = member(snapshot, "jobs").as_array()[0];
  EXPECT_EQ(compact(member(member(member(walk, "snapshot"), "source"), "paths")),
            "[" + json_quoted(in("b") + source) + "," + json_quoted(in("b/walk/2.png")) + "]");
  // The file outside is not the one named: inside the folder there is none.
  EXPECT_EQ(compact(member(loaded.value, "missingByJob")),
            "{\"walk\":[" + json_quoted(in("b") + source) + "]}");

  Reply planned = call(session, "preflight_batch", "{\"snapshot\":" + compact(snapshot) + "}");
  ASSERT_TRUE(planned.ok) << planned.line;
  for (const json::Value& job : member(planned.value, "jobs").as_array()) {
    const json::Value& plan = member(job, "outputPlan");
    // A job may come back without a plan, and then there is no destination to judge.
    if (plan.is_null()) continue;
    const std::string destination = member(plan, "destinationPath").as_string();
    // The slash after b keeps a sibling such as b2 from passing as inside. The folder other is
    // allowed because jump names it in its own override, stored as an absolute path.
    EXPECT_TRUE(destination.starts_with(in("b") + "/") || destination == in("other")) << destination;
  }
  // symlink_status does not follow links, so even a dangling link left at this place would count
  // as something created.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ / "escaped")));
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(BatchStoreAutomation, AFolderStoredAsDotLoadsBackAsThatFolder) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  velloquin::testing::write_text(root_ / "b" / "run" / "2.png", "png");
  model::BatchSnapshot batch = three_jobs();
  // The root is the batch folder itself, set both as the default and as one job's override, so
  // that both fields go through the same conversion.
  batch.defaults.outputRoot = in("b");
  batch.jobs[0].outputOverride.outputRoot = in("b");
  ASSERT_TRUE(call(session, "save_batch", save_args({in("b/plan"), batch})).ok);
  const fs::path file = root_ / "b" / "plan.velloquin-batch";
  std::string text = velloquin::testing::read_text(file);
  auto stored = model::decode_batch_file(text);
  ASSERT_TRUE(stored.has_value()) << stored.error().message;
  // The folder relative to itself is stored as ".", not as an empty text, which would load back as
  // no root.
  EXPECT_EQ(stored->batch.defaults.outputRoot, ".");
  EXPECT_EQ(stored->batch.jobs[0].outputOverride.outputRoot, ".");

  Reply loaded = call(session, "load_batch", path_args(file));
  ASSERT_TRUE(loaded.ok) << loaded.line;
  // The dot must vanish on load: the root comes back as the plain folder path, without a trailing
  // "/.".
  EXPECT_EQ(compact(member(loaded.value, "snapshot")),
            compact(*json::parse_value(model::batch_snapshot_to_compact_json(batch))));

  // Written by hand with "." inside: the components are dropped.
  text.replace(text.find("\"walk/1.png\""), 12, "\"./walk/./1.png\"");
  // Written straight to disk under the same name, so no stamp is involved and the next load reads
  // the edited text.
  velloquin::testing::write_text(file, text);
  Reply dotted = call(session, "load_batch", path_args(file));
  ASSERT_TRUE(dotted.ok) << dotted.line;
  // The batch from before the edit is still the expected one, since "./walk/./1.png" and
  // "walk/1.png" must load as the same absolute path.
  EXPECT_EQ(compact(member(dotted.value, "snapshot")),
            compact(*json::parse_value(model::batch_snapshot_to_compact_json(batch))));
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
