// save_project and the recent-projects list end to end, through the automation host: the stamp
// handshake, the files as they stand on disk, concurrent saves, and a host killed in the middle
// of a save.

#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/writer.hpp"
#include "model/project/project_file.hpp"
#include "model/project/project_snapshot_json.hpp"
#include "support/automation_calls.hpp"
#include "support/automation_host.hpp"
#include "support/automation_session.hpp"
#include "support/scratch_env.hpp"
#include "support/snapshot_fixtures.hpp"
#include "support/stopped_host.hpp"
#include "support/writer_temporaries.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;

using testing::call_line;
using testing::compact;
using testing::error_code;
using testing::json_quoted;
using testing::member;
using testing::parse_reply;
using testing::Reply;

// Drives a host process with save and recent-list calls, then compares its replies and the bytes
// left on disk. Snapshots built here travel in a Save through save_args into one JSON argument
// text, which is sent either on a running session, as a batch to a single host, or to a host that
// stops at a chosen file-system call. The stamp in one reply is what the next save of the same
// file has to present, so the order of saves within a test matters. The tests share no files, but
// within a test the call counter supplies the ids.
model::ProjectSnapshot sequence_snapshot(const std::vector<std::string>& paths) {
  model::ProjectSnapshot s = model::test::sample_snapshot();
  s.source.kind = model::ProjectSourceKind::image_sequence;
  s.source.paths = paths;
  s.source.dimensions.assign(paths.size(), {640, 360});
  return s;
}

// Tests fill this by position, so the order of the fields is part of its use. The two fields
// ending in _json hold raw JSON that is spliced in unquoted: a string value must already have
// passed through json_quoted, and the text null means the value is not given.
struct Save {
  std::string path;
  model::ProjectSnapshot snapshot;
  std::string stamp_json = "null";
  bool overwrite = false;
  std::string created_at_json = "null";
};

std::string save_args(const Save& save) {
  return "{\"request\":{\"path\":" + json_quoted(save.path) +
         ",\"snapshot\":" + model::project_snapshot_to_compact_json(save.snapshot) +
         ",\"expectedStamp\":" + save.stamp_json +
         ",\"overwriteExternal\":" + (save.overwrite ? "true" : "false") +
         ",\"createdAt\":" + save.created_at_json + "}}";
}

using velloquin::testing::temporaries;

class ProjectStoreAutomation : public velloquin::testing::ScratchEnvTest {
 protected:
  // The root is made canonical because expected paths are compared as text with what the host
  // reports, and a symbolic link in the scratch path would make the two differ. The frames hold
  // just the three bytes "png", and the saves here are expected to succeed with them.
  void SetUp() override {
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "work" / "frames");
    for (const char* name : {"a.png", "b.png"})
      velloquin::testing::write_text(root_ / "work" / "frames" / name, "png");
  }

  fs::path recent_file() const {
    return config_home_ / "com.dorva.velloquin.project" / "recent-projects.json";
  }

  // One call on a running session, answered before the next is sent.
  Reply call(testing::AutomationSession& session, const std::string& cmd, const std::string& args) {
    // The counter goes up before the call, so ids start at 1 and no two calls of a test share one.
    return testing::call_and_wait(session, ++next_id_, cmd, args);
  }

  fs::path root_;
  // Also names the run folders in the killed-save test, so it must keep growing there even though
  // each run starts its own host.
  int next_id_ = 0;
};

TEST_F(ProjectStoreAutomation, SaveStoresRelativeSourcesAndGuardsWithTheStamp) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  const std::string a = (root_ / "work" / "frames" / "a.png").native();
  const std::string b = (root_ / "work" / "frames" / "b.png").native();
  // The third source is the folder itself, which gives the later save beside the sources a path
  // that has to become ".".
  const model::ProjectSnapshot snapshot = sequence_snapshot({a, b, (root_ / "work").native()});

  // Into a folder that does not exist yet.
  const fs::path folder = root_ / "work" / "new" / "deeper";
  Reply saved = call(
      session, "save_project",
      save_args({(folder / "hero").native(), snapshot, "null", false, json_quoted("2024-01-01T10:00:00Z")}));
  ASSERT_TRUE(saved.ok) << saved.line;
  // The request named "hero" without an extension; the save is expected to add it and to create
  // both missing folders.
  const fs::path file = folder / "hero.velloquin";
  EXPECT_EQ(member(saved.value, "projectPath").as_string(), file.native());
  EXPECT_EQ(member(saved.value, "createdAt").as_string(), "2024-01-01T10:00:00Z");
  // Both sides go through the parser and compact, so only content counts here, not layout. The
  // reply must hand back the snapshot as it was sent.
  EXPECT_EQ(compact(member(saved.value, "snapshot")),
            compact(*json::parse_value(model::project_snapshot_to_compact_json(snapshot))));
  EXPECT_TRUE(temporaries(folder).empty());
  // This time comes from the host, so it is taken from the reply and woven into the expected
  // header; createdAt was fixed by the request. Comparing everything before "source" pins key
  // order and indentation too.
  const std::string modified = member(saved.value, "modifiedAt").as_string();
  const std::string text = velloquin::testing::read_text(file);
  EXPECT_EQ(text.substr(0, text.find("\"source\"")),
            "{\n  \"format\": \"com.dorva.velloquin.project\",\n  \"schemaVersion\": 1,\n"
            "  \"applicationVersion\": \"0.1.0\",\n  \"createdAt\": \"2024-01-01T10:00:00Z\",\n"
            "  \"modifiedAt\": \"" +
                modified + "\",\n  ");
  EXPECT_TRUE(text.ends_with("\n}\n"));
  // Outside the project's folder: absolute.
  EXPECT_NE(text.find("      " + json_quoted(a) + ",\n      " + json_quoted(b) + ",\n"), std::string::npos)
      << text;
  // Kept as compact JSON so that it can go straight back as the expectedStamp of a later save.
  const std::string stamp = compact(member(saved.value, "stamp"));
  EXPECT_NE(
      saved.line.find("\"stamp\":{\"size\":" + std::to_string(fs::file_size(file)) + ",\"modifiedMillis\":"),
      std::string::npos);

  // Beside the sources: relative, and "." for the folder itself.
  Reply beside = call(session, "save_project", save_args({(root_ / "work" / "hero").native(), snapshot}));
  ASSERT_TRUE(beside.ok) << beside.line;
  // The project now sits in work, so work/frames/a.png is stored as frames/a.png and work itself
  // as a dot.
  const std::string beside_text = velloquin::testing::read_text(root_ / "work" / "hero.velloquin");
  EXPECT_NE(
      beside_text.find("\"paths\": [\n      \"frames/a.png\",\n      \"frames/b.png\",\n      \".\"\n    ]"),
      std::string::npos)
      << beside_text;

  // Again without a stamp, with a stale one, with the right one.
  EXPECT_EQ(error_code(call(session, "save_project", save_args({file.native(), snapshot}))), "conflict");
  std::string stale = stamp;
  // The key with its quotes and colon is 15 characters long, so this lands on the first digit of
  // the hash and replaces 16 of them. Size and time stay right, which leaves the hash alone to
  // make the stamp stale.
  stale.replace(stale.find("\"contentHash\":\"") + 15, 16, "0000000000000000");
  Reply refused = call(session, "save_project", save_args({file.native(), snapshot, stale}));
  EXPECT_EQ(refused.rest,
            "\"err\":{\"code\":\"project_changed_externally\",\"detail\":null,"
            "\"message\":\"The project file changed outside Velloquin.\"}}");
  // A refused save must leave the file byte for byte as it was, modifiedAt included.
  EXPECT_EQ(velloquin::testing::read_text(file), text);
  Reply again = call(session, "save_project", save_args({file.native(), snapshot, stamp}));
  ASSERT_TRUE(again.ok) << again.line;
  // The old stamp is stale now, the new one is not.
  EXPECT_EQ(error_code(call(session, "save_project", save_args({file.native(), snapshot, stamp}))),
            "project_changed_externally");
  // This needs the stamp from the reply just before; the refused attempt in between must not have
  // changed the file, or this stamp would be stale as well.
  EXPECT_TRUE(call(session, "save_project",
                   save_args({file.native(), snapshot, compact(member(again.value, "stamp"))}))
                  .ok);
  // Asked to, a save overwrites whatever is there.
  EXPECT_TRUE(call(session, "save_project", save_args({file.native(), snapshot, stale, true})).ok);

  // A createdAt that a load would refuse is refused before anything is written.
  const fs::path fresh = root_ / "fresh" / "x.velloquin";
  Reply bad = call(session, "save_project",
                   save_args({fresh.native(), snapshot, "null", false, json_quoted("2024-01-01")}));
  EXPECT_EQ(bad.rest,
            "\"err\":{\"code\":\"project_malformed\",\"detail\":null,"
            "\"message\":\"The project version or timestamps are invalid.\"}}");
  // Not even the parent folder may appear, so the timestamp has to be checked before folders are
  // created.
  EXPECT_FALSE(fs::exists(root_ / "fresh"));
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(ProjectStoreAutomation, AStampsTimeIsReadAsTheUnsigned128BitNumberItIs) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  const model::ProjectSnapshot snapshot = sequence_snapshot({(root_ / "work" / "frames" / "a.png").native()});
  const fs::path file = root_ / "work" / "hero.velloquin";
  Reply saved = call(session, "save_project", save_args({file.native(), snapshot}));
  ASSERT_TRUE(saved.ok) << saved.line;
  const json::Value& stamp = member(saved.value, "stamp");
  // Keeps the real size and hash and swaps in only the time. The time is passed as digits because
  // values from 2^64 up do not fit a 64-bit integer.
  const auto stamp_with_time = [&](const std::string& millis) {
    return "{\"size\":" + std::to_string(member(stamp, "size").as_number().u) +
           ",\"modifiedMillis\":" + millis +
           ",\"contentHash\":" + json_quoted(member(stamp, "contentHash").as_string()) + "}";
  };
  // 2^64, 2^100 and 2^128 - 1: times no file here has, so each stamp is stale.
  for (const char* millis : {"18446744073709551616", "1267650600228229401496703205376",
                             "340282366920938463463374607431768211455"}) {
    // The answer has to be the stale-stamp error and not a parse error, which shows that the
    // number was read in full and then compared.
    EXPECT_EQ(
        call(session, "save_project", save_args({file.native(), snapshot, stamp_with_time(millis)})).rest,
        "\"err\":{\"code\":\"project_changed_externally\",\"detail\":null,"
        "\"message\":\"The project file changed outside Velloquin.\"}}")
        << millis;
  }
  // One more than the largest value, 2^128. It fails while the arguments are being read, so err is
  // a plain string here and not an object with a code.
  EXPECT_EQ(
      call(session, "save_project",
           save_args({file.native(), snapshot, stamp_with_time("340282366920938463463374607431768211456")}))
          .rest,
      "\"err\":\"invalid args `request` for command `save_project`: number out of range\"}");
  // The true stamp still works after four refusals, so none of them touched the file.
  EXPECT_TRUE(call(session, "save_project", save_args({file.native(), snapshot, compact(stamp)})).ok);
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(ProjectStoreAutomation, TheRecentListKeepsTheTenNewest) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  const model::ProjectSnapshot snapshot = sequence_snapshot({(root_ / "work" / "frames" / "a.png").native()});
  std::vector<std::string> saved;
  // Eleven saves, p0 to p10, are one more than the list holds, so p0 has to drop out.
  for (int i = 0; i < 11; ++i) {
    const fs::path path = root_ / "work" / ("p" + std::to_string(i));
    Reply reply = call(session, "save_project", save_args({path.native(), snapshot}));
    ASSERT_TRUE(reply.ok) << reply.line;
    saved.push_back(path.native() + ".velloquin");
  }
  // Newest first: p10 opens the list without a comma before it, p1 closes it, and no newline
  // follows the bracket.
  std::string expected_file = "[";
  for (int i = 10; i >= 1; --i)
    expected_file += std::string(i == 10 ? "" : ",") + "\n  " + json_quoted(saved[i]);
  expected_file += "\n]";
  EXPECT_EQ(velloquin::testing::read_text(recent_file()), expected_file);

  // Deleting the newest project must not remove its entry; it stays first in the list and is
  // reported as missing.
  fs::remove(saved[10]);
  Reply listed = call(session, "list_recent_projects", "{}");
  ASSERT_TRUE(listed.ok) << listed.line;
  std::string expected_list = "[";
  for (int i = 10; i >= 1; --i) {
    expected_list += std::string(i == 10 ? "" : ",") + "{\"path\":" + json_quoted(saved[i]) +
                     ",\"name\":\"p" + std::to_string(i) + "\",\"missing\":" + (i == 10 ? "true" : "false") +
                     "}";
  }
  EXPECT_EQ(listed.rest, "\"ok\":" + expected_list + "]}");

  EXPECT_EQ(call(session, "clear_recent_projects", "{}").rest, "\"ok\":null}");
  EXPECT_FALSE(fs::exists(recent_file()));
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  // Clearing a list that is already gone succeeds just like the first time.
  EXPECT_EQ(call(session, "clear_recent_projects", "{}").rest, "\"ok\":null}");

  // A damaged file, a FIFO and a folder all list as nothing, at once.
  velloquin::testing::write_text(recent_file(), "{\"not\":\"a list\"}");
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  fs::remove(recent_file());
  // Opening a FIFO for reading blocks until a writer appears, and none ever does here. A host that
  // simply opened the path would hang on this call.
  ASSERT_EQ(::mkfifo(recent_file().c_str(), 0600), 0);
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  fs::remove(recent_file());
  fs::create_directory(recent_file());
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  // Listing tolerates a folder in the file's place, but clearing must report that it could not
  // remove it.
  Reply cleared = call(session, "clear_recent_projects", "{}");
  EXPECT_EQ(error_code(cleared), "internal") << cleared.line;
  EXPECT_EQ(member(cleared.value, "message").as_string(), "A filesystem operation failed.");
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(ProjectStoreAutomation, EightSavesAtOnceKeepEveryEntry) {
  const model::ProjectSnapshot snapshot = sequence_snapshot({(root_ / "work" / "frames" / "a.png").native()});
  std::vector<std::string> lines;
  std::vector<std::string> expected;
  for (int i = 0; i < 8; ++i) {
    const fs::path path = root_ / "work" / ("c" + std::to_string(i));
    // Ids run from 1 to 8, and the replies are looked up by the same numbers below.
    lines.push_back(call_line(i + 1, "save_project", save_args({path.native(), snapshot})));
    expected.push_back(json_quoted(path.native() + ".velloquin"));
  }
  auto replies = velloquin::testing::run_automation_host(root_, lines);
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(parse_reply(replies[i]).ok) << replies[i];
  const std::string text = velloquin::testing::read_text(recent_file());
  for (const std::string& entry : expected) EXPECT_NE(text.find(entry), std::string::npos) << entry;
  // Each of the eight entries follows a newline and one more precedes the closing bracket, which
  // makes 9. A lost or doubled entry would change the count; eight is also below the limit of ten,
  // so nothing may be dropped.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

// A host killed right after any file-system call of a save (every rename, removal, write and flush, at
// every occurrence), in the project's folder or in the recent list's, leaves the old file or the new one
// whole: the old one up to the rename that puts the new one in place, the new one from it on. At most one
// temporary is left beside it, and the next save puts the new file in place as usual.
TEST_F(ProjectStoreAutomation, AKilledSaveLeavesTheOldFileOrTheNewOne) {
  // The folders a and bb give the two versions different contents and different lengths, so a cut
  // or mixed file matches neither of them. None of these paths has to exist.
  std::vector<std::string> paths[2];
  for (int i = 0; i < 200; ++i) {
    paths[0].push_back("/nowhere/a/frame-" + std::to_string(i) + ".png");
    paths[1].push_back("/nowhere/bb/frame-" + std::to_string(i) + ".png");
  }
  const fs::path folder = root_ / "killed";
  const fs::path file = folder / "big.velloquin";
  const model::ProjectSnapshot snapshots[2] = {sequence_snapshot(paths[0]), sequence_snapshot(paths[1])};
  // Which of the two a file holds whole: 0, 1, or -1 for anything else.
  auto version_of = [&](const fs::path& path) {
    // Decoding catches a truncated file, and comparing the whole snapshot catches one that parses
    // but holds the wrong paths.
    auto document = model::decode_project_file(velloquin::testing::read_text(path));
    if (!document) return -1;
    for (int which = 0; which < 2; ++which) {
      if (document->snapshot == snapshots[which]) return which;
    }
    return -1;
  };
  auto save_line = [&](int which) {
    // No stamp, but overwrite is on: each save must go ahead whatever the killed one before it
    // left behind.
    return call_line(++next_id_, "save_project", save_args({file.native(), snapshots[which], "null", true}));
  };
  auto save = [&](const fs::path& watched, int which, std::optional<std::string> stop_at) {
    // The folder is named before save_line raises the counter, so run-0 sends call 1, and every
    // run gets a folder of its own.
    const fs::path run = root_ / ("run-" + std::to_string(next_id_));
    fs::create_directories(run);
    return testing::run_host_stopped(run, save_line(which),
                                     {.watched = watched, .stop_at = std::move(stop_at)});
  };
  auto recent_lists_the_file = [&] {
    auto list = json::parse_value(velloquin::testing::read_text(recent_file()));
    return list && list->is_array() && !list->as_array().empty() && list->as_array().front().is_string() &&
           list->as_array().front().as_string() == file.native();
  };

  fs::create_directories(folder);
  ASSERT_FALSE(save(folder, 0, std::nullopt).killed);
  ASSERT_EQ(version_of(file), 0);
  for (const fs::path& watched : {folder, recent_file().parent_path()}) {
    const bool project_folder = watched == folder;
    // A rehearsal that is not stopped: it records the calls made in the watched folder, and these
    // become the points to kill at.
    const testing::StoppedRun whole = save(watched, 1, std::nullopt);
    ASSERT_FALSE(whole.killed);
    ASSERT_FALSE(whole.calls.empty()) << watched;
    // Puts version 0 back, so that each killed save starts from the old file and tries to write
    // version 1.
    ASSERT_FALSE(save(watched, 0, std::nullopt).killed);
    // The rename that puts the new file (or the new list) in place.
    std::size_t placing = whole.calls.size();
    // The size of the list stands for "not found yet", so the first rename wins and later ones are
    // ignored. With the calls write, flush, rename it would be 2: kills at 0 and 1 must leave
    // version 0, a kill at 2 version 1.
    for (std::size_t k = 0; k < whole.calls.size(); ++k) {
      if (whole.calls[k].kind == "rename" && placing == whole.calls.size()) placing = k;
    }
    ASSERT_LT(placing, whole.calls.size()) << watched;
    for (std::size_t k = 0; k < whole.calls.size(); ++k) {
      const testing::WatchedCall& at = whole.calls[k];
      // The kind and its occurrence, as in "rename:1", name the same point again in a fresh host.
      const std::string point = at.kind + ":" + std::to_string(at.n);
      SCOPED_TRACE(watched.string() + " " + point);
      ASSERT_TRUE(save(watched, 1, point).killed);
      // The recent list is written once the project file is in place.
      EXPECT_EQ(version_of(file), project_folder && k < placing ? 0 : 1);
      // Earlier saves already put this one project at the front, so the old list and the new one
      // both pass, while a torn one does not.
      EXPECT_TRUE(recent_lists_the_file()) << velloquin::testing::read_text(recent_file());
      EXPECT_LE(temporaries(watched).size(), 1u);
      // The next save.
      ASSERT_FALSE(save(watched, 0, std::nullopt).killed);
      // Besides proving recovery, this restores version 0 for the next point.
      EXPECT_EQ(version_of(file), 0);
      EXPECT_TRUE(recent_lists_the_file());
      // Leftovers are removed here so that the limit of one temporary counts only what the next
      // kill leaves.
      for (const std::string& name : temporaries(watched)) fs::remove(watched / name);
    }
  }
}

}  // namespace
}  // namespace velloquin::commands
