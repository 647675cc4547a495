// save_project and the recent-projects list end to end, through the automation host: the stamp
// handshake, the files as they stand on disk, concurrent saves, and a host killed in the middle
// of a save.

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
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

model::ProjectSnapshot sequence_snapshot(const std::vector<std::string>& paths) {
  model::ProjectSnapshot s = model::test::sample_snapshot();
  s.source.kind = model::ProjectSourceKind::image_sequence;
  s.source.paths = paths;
  s.source.dimensions.assign(paths.size(), {640, 360});
  return s;
}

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
    return testing::call_and_wait(session, ++next_id_, cmd, args);
  }

  fs::path root_;
  int next_id_ = 0;
};

TEST_F(ProjectStoreAutomation, SaveStoresRelativeSourcesAndGuardsWithTheStamp) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  const std::string a = (root_ / "work" / "frames" / "a.png").native();
  const std::string b = (root_ / "work" / "frames" / "b.png").native();
  const model::ProjectSnapshot snapshot = sequence_snapshot({a, b, (root_ / "work").native()});

  // Into a folder that does not exist yet.
  const fs::path folder = root_ / "work" / "new" / "deeper";
  Reply saved = call(
      session, "save_project",
      save_args({(folder / "hero").native(), snapshot, "null", false, json_quoted("2024-01-01T10:00:00Z")}));
  ASSERT_TRUE(saved.ok) << saved.line;
  const fs::path file = folder / "hero.velloquin";
  EXPECT_EQ(member(saved.value, "projectPath").as_string(), file.native());
  EXPECT_EQ(member(saved.value, "createdAt").as_string(), "2024-01-01T10:00:00Z");
  EXPECT_EQ(compact(member(saved.value, "snapshot")),
            compact(*json::parse_value(model::project_snapshot_to_compact_json(snapshot))));
  EXPECT_TRUE(temporaries(folder).empty());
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
  const std::string stamp = compact(member(saved.value, "stamp"));
  EXPECT_NE(
      saved.line.find("\"stamp\":{\"size\":" + std::to_string(fs::file_size(file)) + ",\"modifiedMillis\":"),
      std::string::npos);

  // Beside the sources: relative, and "." for the folder itself.
  Reply beside = call(session, "save_project", save_args({(root_ / "work" / "hero").native(), snapshot}));
  ASSERT_TRUE(beside.ok) << beside.line;
  const std::string beside_text = velloquin::testing::read_text(root_ / "work" / "hero.velloquin");
  EXPECT_NE(
      beside_text.find("\"paths\": [\n      \"frames/a.png\",\n      \"frames/b.png\",\n      \".\"\n    ]"),
      std::string::npos)
      << beside_text;

  // Again without a stamp, with a stale one, with the right one.
  EXPECT_EQ(error_code(call(session, "save_project", save_args({file.native(), snapshot}))), "conflict");
  std::string stale = stamp;
  stale.replace(stale.find("\"contentHash\":\"") + 15, 16, "0000000000000000");
  Reply refused = call(session, "save_project", save_args({file.native(), snapshot, stale}));
  EXPECT_EQ(refused.rest,
            "\"err\":{\"code\":\"project_changed_externally\",\"detail\":null,"
            "\"message\":\"The project file changed outside Velloquin.\"}}");
  EXPECT_EQ(velloquin::testing::read_text(file), text);
  Reply again = call(session, "save_project", save_args({file.native(), snapshot, stamp}));
  ASSERT_TRUE(again.ok) << again.line;
  // The old stamp is stale now, the new one is not.
  EXPECT_EQ(error_code(call(session, "save_project", save_args({file.native(), snapshot, stamp}))),
            "project_changed_externally");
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
  const auto stamp_with_time = [&](const std::string& millis) {
    return "{\"size\":" + std::to_string(member(stamp, "size").as_number().u) +
           ",\"modifiedMillis\":" + millis +
           ",\"contentHash\":" + json_quoted(member(stamp, "contentHash").as_string()) + "}";
  };
  // 2^64, 2^100 and 2^128 - 1: times no file here has, so each stamp is stale.
  for (const char* millis : {"18446744073709551616", "1267650600228229401496703205376",
                             "340282366920938463463374607431768211455"}) {
    EXPECT_EQ(
        call(session, "save_project", save_args({file.native(), snapshot, stamp_with_time(millis)})).rest,
        "\"err\":{\"code\":\"project_changed_externally\",\"detail\":null,"
        "\"message\":\"The project file changed outside Velloquin.\"}}")
        << millis;
  }
  EXPECT_EQ(
      call(session, "save_project",
           save_args({file.native(), snapshot, stamp_with_time("340282366920938463463374607431768211456")}))
          .rest,
      "\"err\":\"invalid args `request` for command `save_project`: number out of range\"}");
  EXPECT_TRUE(call(session, "save_project", save_args({file.native(), snapshot, compact(stamp)})).ok);
  EXPECT_EQ(session.finish(), 0);
}

TEST_F(ProjectStoreAutomation, TheRecentListKeepsTheTenNewest) {
  testing::AutomationSession session((root_ / "host.err").string());
  ASSERT_TRUE(session.started());
  const model::ProjectSnapshot snapshot = sequence_snapshot({(root_ / "work" / "frames" / "a.png").native()});
  std::vector<std::string> saved;
  for (int i = 0; i < 11; ++i) {
    const fs::path path = root_ / "work" / ("p" + std::to_string(i));
    Reply reply = call(session, "save_project", save_args({path.native(), snapshot}));
    ASSERT_TRUE(reply.ok) << reply.line;
    saved.push_back(path.native() + ".velloquin");
  }
  std::string expected_file = "[";
  for (int i = 10; i >= 1; --i)
    expected_file += std::string(i == 10 ? "" : ",") + "\n  " + json_quoted(saved[i]);
  expected_file += "\n]";
  EXPECT_EQ(velloquin::testing::read_text(recent_file()), expected_file);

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
  EXPECT_EQ(call(session, "clear_recent_projects", "{}").rest, "\"ok\":null}");

  // A damaged file, a FIFO and a folder all list as nothing, at once.
  velloquin::testing::write_text(recent_file(), "{\"not\":\"a list\"}");
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  fs::remove(recent_file());
  ASSERT_EQ(::mkfifo(recent_file().c_str(), 0600), 0);
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
  fs::remove(recent_file());
  fs::create_directory(recent_file());
  EXPECT_EQ(call(session, "list_recent_projects", "{}").rest, "\"ok\":[]}");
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
    lines.push_back(call_line(i + 1, "save_project", save_args({path.native(), snapshot})));
    expected.push_back(json_quoted(path.native() + ".velloquin"));
  }
  auto replies = velloquin::testing::run_automation_host(root_, lines);
  for (int i = 1; i <= 8; ++i) EXPECT_TRUE(parse_reply(replies[i]).ok) << replies[i];
  const std::string text = velloquin::testing::read_text(recent_file());
  for (const std::string& entry : expected) EXPECT_NE(text.find(entry), std::string::npos) << entry;
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 9);
}

// A host killed at any moment of a save leaves the old file or the new one whole, and at most
// one temporary file beside it.
TEST_F(ProjectStoreAutomation, AKilledSaveLeavesTheOldFileOrTheNewOne) {
  std::vector<std::string> many_a, many_b;
  for (int i = 0; i < 4000; ++i) {
    many_a.push_back("/nowhere/a/frame-" + std::to_string(i) + ".png");
    many_b.push_back("/nowhere/bb/frame-" + std::to_string(i) + ".png");
  }
  const fs::path folder = root_ / "killed";
  const fs::path file = folder / "big.velloquin";
  const model::ProjectSnapshot snapshots[2] = {sequence_snapshot(many_a), sequence_snapshot(many_b)};
  // Which of the two a file holds whole: 0, 1, or -1 for anything else.
  auto version_of = [&](const std::string& text) {
    auto document = model::decode_project_file(text);
    if (!document) return -1;
    for (int which = 0; which < 2; ++which) {
      if (document->snapshot == snapshots[which]) return which;
    }
    return -1;
  };
  auto full_save_micros = [&](int which) {
    testing::AutomationSession session((root_ / "host.err").string());
    call(session, "list_recent_projects", "{}");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(call(session, "save_project", save_args({file.native(), snapshots[which], "null", true})).ok);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(version_of(velloquin::testing::read_text(file)), which);
    return std::chrono::duration_cast<std::chrono::microseconds>(took).count();
  };
  const long long window = full_save_micros(1) + full_save_micros(0);

  std::mt19937 random(17);
  int old_kept = 0, new_kept = 0;
  for (int round = 0; round < 40; ++round) {
    const int next = round % 2 == 0 ? 1 : 0;
    const std::string before = velloquin::testing::read_text(file);
    {
      testing::AutomationSession session((root_ / "host.err").string());
      ASSERT_TRUE(session.started());
      call(session, "list_recent_projects", "{}");
      ASSERT_TRUE(session.send(
          call_line(++next_id_, "save_project", save_args({file.native(), snapshots[next], "null", true}))));
      std::this_thread::sleep_for(std::chrono::microseconds(random() % static_cast<unsigned>(window + 1)));
      // The session ends with SIGKILL.
    }
    const std::string after = velloquin::testing::read_text(file);
    if (after == before) {
      ++old_kept;
    } else {
      ASSERT_EQ(version_of(after), next) << "round " << round << ": " << after.size() << " bytes";
      ++new_kept;
    }
    const auto left = temporaries(folder);
    ASSERT_LE(left.size(), 1u) << "round " << round;
    for (const std::string& name : left) fs::remove(folder / name);
  }
  // Both outcomes were met, so the kills fell inside the save.
  EXPECT_GT(old_kept, 0);
  EXPECT_GT(new_kept, 0);
}

}  // namespace
}  // namespace velloquin::commands
