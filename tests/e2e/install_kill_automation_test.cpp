// The program killed (SIGKILL) right after each rename of an install that replaces earlier outputs (stopped
// there by a stand-in preloaded into it, see support/stop_after_rename.c): an export_frames over an earlier
// export, and a batch job's install over the job's earlier outputs. After every kill each destination name holds the complete old
// output or the complete new one, byte for byte, and the next export into the folder succeeds and leaves
// nothing else behind.
//
// The suite runs a few rounds of each; VELLOQUIN_KILL_ROUNDS asks for more (scripts/install-kill-soak).

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "export/export_test_support.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "model/engine/record_writer.hpp"
#include "support/automation_calls.hpp"
#include "support/automation_host.hpp"
#include "support/run_program.hpp"
#include "support/automation_session.hpp"
#include "support/batch_fixtures.hpp"
#include "support/output_trees.hpp"
#include "support/stopped_host.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Tree = std::map<std::string, std::string>;

// The rounds to run: a few in the suite, as many as VELLOQUIN_KILL_ROUNDS asks for otherwise.
constexpr int kSuiteRounds = 4;

int rounds_asked() {
  const char* asked = std::getenv("VELLOQUIN_KILL_ROUNDS");
  return asked != nullptr ? std::max(1, std::atoi(asked)) : kSuiteRounds;
}

// The rename the round kills after: spread over all of them when the rounds are fewer, each in turn
// otherwise.
int point_of(int round, int rounds, const std::vector<int>& points) {
  const auto count = static_cast<int>(points.size());
  const int at = rounds < count ? round * count / rounds : round % count;
  return points[static_cast<std::size_t>(at)];
}

// The reply to call `id` of a host run over `lines` to the end of its input (events are skipped).
std::string reply_of_run(const fs::path& folder, const std::string& line, int id) {
  const fs::path input = folder / "input.jsonl";
  velloquin::testing::write_text(input, line + "\n");
  const auto run = velloquin::testing::run_program({velloquin::testing::automation_program()}, input.string());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string prefix = "{\"id\":" + std::to_string(id) + ",";
  std::size_t start = 0;
  while (start < run.out.size()) {
    const std::size_t end = run.out.find('\n', start);
    const std::string reply = run.out.substr(start, end - start);
    if (reply.starts_with(prefix)) return reply;
    start = end == std::string::npos ? run.out.size() : end + 1;
  }
  return "no reply";
}

// How each output stood after each kill, for the summary.
class Tally {
 public:
  void count(const std::string& after, const std::vector<std::string>& states) {
    std::string key = "killed after " + after + ":";
    for (const std::string& state : states) key += " " + state;
    ++counts_[key];
  }
  void print(const std::string& what, int rounds) const {
    std::cout << what << ": " << rounds << " kills\n";
    for (const auto& [key, n] : counts_) std::cout << "  " << key << " x" << n << "\n";
  }

 private:
  std::map<std::string, int> counts_;
};

// The renames of a run that are its install's in `folder`: into the folder or its staging folder.
std::vector<int> install_renames(const testing::StoppedRun& run, const fs::path& folder) {
  std::vector<int> points;
  for (std::size_t i = 0; i < run.renames.size(); ++i) {
    const fs::path& to = run.renames[i].to;
    if (to.parent_path() == folder || to.parent_path().parent_path() == folder) points.push_back(static_cast<int>(i) + 1);
  }
  return points;
}

// "exchange a <-> b" or "a -> b", with only the names, a backup's UUID left out.
std::string describe(const testing::LoggedRename& rename) {
  const auto name = [](const fs::path& path) {
    const std::string text = path.filename().string();
    return text.starts_with(".velloquin-backup-") ? ".velloquin-backup-" + text.substr(55) : text;
  };
  constexpr unsigned kExchange = 2;
  return (rename.flags & kExchange) != 0 ? "exchange " + name(rename.from) + " <-> " + name(rename.to)
                                         : name(rename.from) + " -> " + name(rename.to);
}

// Each output as it stands: "<name> old" or "<name> new"; fails the test for anything else.
std::vector<std::string> states_of(const fs::path& folder, const std::vector<std::string>& names,
                                   const Tree& old_outputs, const Tree& new_outputs) {
  const Tree now = velloquin::testing::folder_tree(folder);
  std::vector<std::string> states;
  for (const std::string& name : names) {
    const Tree current = velloquin::testing::output_of(now, name);
    if (current == velloquin::testing::output_of(old_outputs, name)) {
      states.push_back(name + " old");
    } else if (current == velloquin::testing::output_of(new_outputs, name)) {
      states.push_back(name + " new");
    } else {
      ADD_FAILURE() << name << " is neither the old nor the new output";
      states.push_back(name + " broken");
    }
  }
  return states;
}

// What is in the folder besides the outputs.
std::vector<std::string> extras(const fs::path& folder, const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(names.begin(), names.end(), name) == names.end()) out.push_back(name);
  }
  return out;
}

// One scenario: the folder holds `old_outputs`; `line` replaces them with `new_outputs` and
// `next_completes` runs the same again to its end. A run to its end shows the renames of the install
// into `folder`; then each round puts the old outputs back, kills `line`'s run after one of those
// renames, and checks what it left and what the next run leaves.
void kill_after_each_rename(const fs::path& scratch, const fs::path& folder, const std::vector<std::string>& names,
                            const Tree& old_outputs, const Tree& new_outputs, const std::string& line,
                            const std::function<bool()>& next_completes, const std::string& what) {
  ASSERT_NE(old_outputs, new_outputs);
  velloquin::testing::restore_tree(folder, old_outputs);
  const testing::StoppedRun whole = testing::run_host_stopped_after_rename(scratch, line, 0);
  ASSERT_FALSE(whole.killed);
  const std::vector<int> points = install_renames(whole, fs::canonical(folder));
  ASSERT_GE(points.size(), 3u);
  EXPECT_EQ(velloquin::testing::folder_tree(folder), new_outputs);

  const int rounds = rounds_asked();
  Tally tally;
  for (int round = 0; round < rounds; ++round) {
    const int point = point_of(round, rounds, points);
    const std::string after = describe(whole.renames[static_cast<std::size_t>(point) - 1]);
    SCOPED_TRACE(::testing::Message() << "round " << round << ", killed after " << after);
    velloquin::testing::restore_tree(folder, old_outputs);
    ASSERT_TRUE(testing::run_host_stopped_after_rename(scratch, line, point).killed);
    tally.count(after, states_of(folder, names, old_outputs, new_outputs));
    // The next run puts right what the killed one left, and leaves only its outputs.
    ASSERT_TRUE(next_completes());
    EXPECT_EQ(velloquin::testing::folder_tree(folder), new_outputs);
    EXPECT_EQ(extras(folder, names), std::vector<std::string>{});
    if (::testing::Test::HasFailure()) break;
  }
  tally.print(what, rounds);
}

class InstallKill : public export_::testing::ExportTest {
 protected:
  std::string export_line(int id, const model::ExportRequest& request) const {
    return "{\"id\":" + std::to_string(id) +
           ",\"cmd\":\"export_frames\",\"args\":{\"request\":" + model::to_compact_json(request) + "}}";
  }

  // An export run to its end by a host of its own; whether it answered with a result.
  bool export_completes(const model::ExportRequest& request) {
    const std::string reply = reply_of_run(scratch_.path(), export_line(1, request), 1);
    const bool ok = reply.starts_with("{\"id\":1,\"ok\":");
    EXPECT_TRUE(ok) << reply;
    return ok;
  }
};

TEST_F(InstallKill, AnExportOverAnEarlierExport) {
  const std::vector<std::string> names{"walk.png", "walk.json", "walk_frames"};
  model::ExportRequest earlier = request(add_frames(3));
  ASSERT_TRUE(export_completes(earlier));
  const Tree old_outputs = velloquin::testing::folder_tree(out());

  model::ExportRequest again = request(add_frames(5));
  again.overwrite = true;
  again.destinationPath = (scratch_.path() / "reference").string();
  ASSERT_TRUE(export_completes(again));
  const Tree new_outputs = velloquin::testing::folder_tree(scratch_.path() / "reference");
  again.destinationPath = out().string();

  kill_after_each_rename(scratch_.path(), out(), names, old_outputs, new_outputs, export_line(2, again),
                         [&] { return export_completes(again); }, "export over an earlier export");
}

TEST_F(InstallKill, ABatchJobsInstallOverItsEarlierOutputs) {
  const fs::path media = scratch_.path() / "media";
  const fs::path outputs = scratch_.path() / "outputs";
  const std::vector<std::string> names{"walk.png", "walk.json", "walk_frames"};
  model::BatchSnapshot snapshot;
  snapshot.defaults = batch::test::defaults_into(outputs, "{project}");
  snapshot.defaults.collisionPolicy = model::CollisionPolicy::replace_existing;
  const auto run_line = [&](int id, const std::string& run_id) {
    return "{\"id\":" + std::to_string(id) + ",\"cmd\":\"run_batch\",\"args\":{\"request\":{\"runId\":\"" + run_id +
           "\",\"snapshot\":" + model::batch_snapshot_to_compact_json(snapshot) + ",\"confirmWarnings\":true}}}";
  };
  const auto job = [&](std::size_t images) {
    model::BatchJobSnapshot j = batch::test::image_job("walk", media / std::to_string(images), "walk", images, 12, 10);
    j.projectName = "walk";
    j.snapshot.processing.enabled = false;
    j.snapshot.bounds.settings.enabled = false;
    return j;
  };
  // A run that completes its one job.
  const auto run_completes = [&](int id) {
    const std::string reply = reply_of_run(scratch_.path(), run_line(id, "run"), id);
    const bool ok = reply.find("\"completed\":1,") != std::string::npos;
    EXPECT_TRUE(ok) << reply;
    return ok;
  };

  snapshot.jobs = {job(2)};
  ASSERT_TRUE(run_completes(1));
  const Tree old_outputs = velloquin::testing::folder_tree(outputs);
  snapshot.jobs = {job(3)};
  ASSERT_TRUE(run_completes(2));
  const Tree new_outputs = velloquin::testing::folder_tree(outputs);
  ASSERT_EQ(extras(outputs, names), std::vector<std::string>{});

  kill_after_each_rename(scratch_.path(), outputs, names, old_outputs, new_outputs, run_line(3, "run"),
                         [&] { return run_completes(4); }, "batch job's install over its earlier outputs");
}

}  // namespace
}  // namespace velloquin::commands
