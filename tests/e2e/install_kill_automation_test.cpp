// The program killed (SIGKILL) right after each file-system call of an install, of every kind (renames,
// removals, writes, flushes) and at every occurrence, stopped there by a stand-in preloaded into it
// (support/stop_at_call.c): an export_frames over an earlier export of another frame count, and a batch
// job's install over the job's earlier outputs. After every kill each output is byte for byte its old or
// its new self; after the next install into the folder (an export under another name), the set is all old
// (killed before the install's commit record) or all new (from it on), and nothing else of the killed
// install is left: no staging folder, mark or backup.
//
// The suite makes one pass over the points; VELLOQUIN_KILL_ROUNDS asks for more, VELLOQUIN_KILL_JOBS for
// more hosts at a time, and VELLOQUIN_KILL_REFUSE_EXCHANGE for a file system that cannot exchange, where
// an output may be missing between the kill and the next install (scripts/install-kill-soak).

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/export_test_support.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "model/engine/record_writer.hpp"
#include "support/automation_host.hpp"
#include "support/automation_session.hpp"
#include "support/batch_fixtures.hpp"
#include "support/output_trees.hpp"
#include "support/run_program.hpp"
#include "support/stopped_host.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;

const std::vector<std::string> kNames{"walk.png", "walk.json", "walk_frames"};
const std::vector<std::string> kOtherNames{"other.png", "other.json", "other_frames"};

int from_environment(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? std::max(1, std::atoi(value)) : fallback;
}

bool refuse_exchange() {
  const char* value = std::getenv("VELLOQUIN_KILL_REFUSE_EXCHANGE");
  return value != nullptr && *value != '\0';
}

// Runs work(0) to work(count - 1) on `jobs` threads.
void for_each_at_once(std::size_t count, std::size_t jobs, const std::function<void(std::size_t)>& work) {
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < std::min(jobs, count); ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next++; i < count; i = next++) work(i);
    });
  }
  for (std::thread& thread : threads) thread.join();
}

// The replies of a host run over `lines` to the end of its input, by call id; events are skipped.
std::map<int, std::string> replies_of_run(const fs::path& folder, const std::vector<std::string>& lines) {
  const fs::path input = folder / "input.jsonl";
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  velloquin::testing::write_text(input, text);
  const auto run = velloquin::testing::run_program({velloquin::testing::automation_program()}, input.string());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  std::map<int, std::string> replies;
  std::size_t start = 0;
  while (start < run.out.size()) {
    const std::size_t end = run.out.find('\n', start);
    const std::string line = run.out.substr(start, end - start);
    start = end == std::string::npos ? run.out.size() : end + 1;
    if (!line.starts_with("{\"id\":")) continue;
    replies[std::atoi(line.c_str() + 6)] = line;
  }
  return replies;
}

// "<name> old", "<name> new" or "<name> missing" for each output; a test failure for anything else.
std::vector<std::string> states_of(const fs::path& folder, const Tree& old_outputs, const Tree& new_outputs) {
  const Tree now = velloquin::testing::folder_tree(folder);
  std::vector<std::string> states;
  for (const std::string& name : kNames) {
    const Tree current = velloquin::testing::output_of(now, name);
    if (current.empty() && velloquin::testing::output_of(old_outputs, name).empty()) {
      states.push_back("old");
    } else if (current == velloquin::testing::output_of(old_outputs, name)) {
      states.push_back("old");
    } else if (current == velloquin::testing::output_of(new_outputs, name)) {
      states.push_back("new");
    } else if (current.empty()) {
      states.push_back("missing");
    } else {
      ADD_FAILURE() << folder << ": " << name << " is neither the old nor the new output";
      states.push_back("torn");
    }
  }
  return states;
}

std::string joined(const std::vector<std::string>& states) {
  std::string out;
  for (std::size_t k = 0; k < states.size(); ++k) out += (k == 0 ? "" : " ") + kNames[k] + " " + states[k];
  return out;
}

// What is in the folder besides the outputs of both names.
std::vector<std::string> extras(const fs::path& folder) {
  std::vector<std::string> out;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (std::find(kNames.begin(), kNames.end(), name) == kNames.end() &&
        std::find(kOtherNames.begin(), kOtherNames.end(), name) == kOtherNames.end()) {
      out.push_back(name);
    }
  }
  return out;
}

// A staging folder that the kill left before its mark was in place is judged by its age: made old here,
// as a later day would find it. (An empty one, left after its mark was removed, goes at once.) Whether
// there was one.
bool age_unmarked_staging(const fs::path& folder) {
  bool aged = false;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (!entry.path().filename().string().starts_with(".velloquin-stage-") ||
        fs::exists(entry.path() / "owner") || fs::is_empty(entry.path())) {
      continue;
    }
    velloquin::testing::set_last_write(entry.path(),
                                       platform::UnixTime{platform::system_now().seconds - 3600, 0});
    aged = true;
  }
  return aged;
}

// "<kind>:<n> <what it touched>", the UUIDs of the install's own names left out.
std::string describe(const testing::WatchedCall& call, const fs::path& folder) {
  const auto name = [&](const fs::path& path) {
    std::string text = fs::relative(path, folder).string();
    for (const char* prefix : {".velloquin-stage-", ".velloquin-backup-", ".velloquin-incoming-"}) {
      const std::size_t at = text.find(prefix);
      if (at != std::string::npos) text.replace(at + std::string(prefix).size(), 36, "U");
    }
    return text;
  };
  std::string out = call.kind + ":" + std::to_string(call.n) + " " + name(call.path);
  if (call.kind == "rename") out += ((call.flags & 2) != 0 ? " <-> " : " -> ") + name(call.target);
  return out;
}

struct Scenario {
  std::string what;
  fs::path scratch;
  Tree old_outputs;
  Tree new_outputs;
  // The call that replaces the old outputs in `folder` with the new ones.
  std::function<std::string(const fs::path& folder)> line;
  // The next install into `folder`: an export under another name.
  std::function<std::string(int id, const fs::path& folder)> next_install;
};

// A run to its end shows the install's calls in the folder; then each round kills a host after each of
// them, every one in a folder of its own that holds the old outputs, and lets one host make the next
// install into all of those folders.
void kill_after_every_call(const Scenario& s) {
  testing::StopOptions base;
  base.refuse_exchange = refuse_exchange();
  const fs::path learn = s.scratch / "learn";
  velloquin::testing::restore_tree(learn, s.old_outputs);
  testing::StopOptions whole = base;
  whole.watched = fs::canonical(learn);
  const testing::StoppedRun run = testing::run_host_stopped(s.scratch, s.line(learn), whole);
  ASSERT_FALSE(run.killed);
  ASSERT_EQ(velloquin::testing::folder_tree(learn), s.new_outputs);
  // From the commit record on, the install counts as done.
  const auto commit = std::find_if(run.calls.begin(), run.calls.end(), [](const testing::WatchedCall& call) {
    return call.kind == "write" && call.path.filename() == "install-journal";
  });
  ASSERT_NE(commit, run.calls.end());
  std::map<std::string, int> per_kind;
  for (const auto& call : run.calls) ++per_kind[call.kind];
  for (const char* kind : {"rename", "unlink", "write", "flush"}) ASSERT_GT(per_kind[kind], 0) << kind;

  const int rounds = from_environment("VELLOQUIN_KILL_ROUNDS", 1);
  const auto jobs = static_cast<std::size_t>(from_environment("VELLOQUIN_KILL_JOBS", 2));
  const std::size_t points = run.calls.size();
  std::map<std::string, int> tally;
  for (int round = 0; round < rounds; ++round) {
    std::vector<fs::path> folders(points);
    std::vector<std::string> after_kill(points);
    // One element per point, written by the point's own thread (a vector<bool> would share words).
    std::vector<char> aged(points, 0);
    for_each_at_once(points, jobs, [&](std::size_t i) {
      const testing::WatchedCall& call = run.calls[i];
      folders[i] = s.scratch / "points" / (std::to_string(round) + "-" + std::to_string(i));
      velloquin::testing::restore_tree(folders[i], s.old_outputs);
      const fs::path work = s.scratch / "work" / std::to_string(i);
      fs::create_directories(work);
      testing::StopOptions stop = base;
      stop.watched = fs::canonical(folders[i]);
      stop.stop_at = call.kind + ":" + std::to_string(call.n);
      EXPECT_TRUE(testing::run_host_stopped(work, s.line(folders[i]), stop).killed) << describe(call, learn);
      const std::vector<std::string> states = states_of(folders[i], s.old_outputs, s.new_outputs);
      if (!base.refuse_exchange) {
        EXPECT_EQ(std::count(states.begin(), states.end(), "missing"), 0) << describe(call, learn);
      }
      after_kill[i] = joined(states);
      aged[i] = age_unmarked_staging(folders[i]);
    });

    // One host makes the next install into every folder; they run at once, as calls to the host do.
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < points; ++i)
      lines.push_back(s.next_install(static_cast<int>(i) + 1, folders[i]));
    const std::map<int, std::string> replies = replies_of_run(s.scratch, lines);
    for (std::size_t i = 0; i < points; ++i) {
      const testing::WatchedCall& call = run.calls[i];
      SCOPED_TRACE(::testing::Message() << s.what << ", killed after " << describe(call, learn));
      const auto reply = replies.find(static_cast<int>(i) + 1);
      ASSERT_NE(reply, replies.end());
      EXPECT_TRUE(reply->second.starts_with("{\"id\":" + std::to_string(i + 1) + ",\"ok\":"))
          << reply->second;
      const bool done = &call >= &*commit;
      const std::vector<std::string> expected(kNames.size(), done ? "new" : "old");
      const std::vector<std::string> after_next = states_of(folders[i], s.old_outputs, s.new_outputs);
      EXPECT_EQ(after_next, expected);
      const std::vector<std::string> left = extras(folders[i]);
      EXPECT_EQ(left, std::vector<std::string>{});
      ++tally[call.kind + " (" + after_kill[i] + (aged[i] ? ", staging folder unmarked" : "") + ") -> " +
              joined(after_next) + (left.empty() ? "" : ", " + std::to_string(left.size()) + " left")];
    }
    if (::testing::Test::HasFailure()) break;
  }
  std::cout << s.what << ": " << points << " kill points a round (";
  for (const auto& [kind, n] : per_kind) std::cout << kind << " " << n << (kind == "write" ? ")" : ", ");
  std::cout << ", " << rounds << " round(s)" << (base.refuse_exchange ? ", without exchange" : "") << "\n";
  for (const auto& [key, n] : tally) std::cout << "  " << key << " x" << n << "\n";
  for (const auto& call : run.calls) std::cout << "    " << describe(call, learn) << "\n";
}

class InstallKill : public export_::testing::ExportTest {
 protected:
  static std::string export_line(int id, const model::ExportRequest& request) {
    return "{\"id\":" + std::to_string(id) +
           ",\"cmd\":\"export_frames\",\"args\":{\"request\":" + model::to_compact_json(request) + "}}";
  }

  // An export run to its end by a host of its own; whether it answered with a result.
  bool export_completes(const model::ExportRequest& request) {
    const auto replies = replies_of_run(scratch_.path(), {export_line(1, request)});
    const bool ok = replies.contains(1) && replies.at(1).starts_with("{\"id\":1,\"ok\":");
    EXPECT_TRUE(ok) << (replies.contains(1) ? replies.at(1) : "no reply");
    return ok;
  }

  std::string next_install(int id, const fs::path& folder) {
    model::ExportRequest other = request(frames_);
    other.jobId = "next-" + std::to_string(id);
    other.baseName = "other";
    other.destinationPath = folder.string();
    return export_line(id, other);
  }

  std::vector<model::FrameInfo> frames_;
};

TEST_F(InstallKill, AnExportOverAnEarlierExportOfAnotherFrameCount) {
  frames_ = add_frames(2);
  model::ExportRequest earlier = request(add_frames(3));
  ASSERT_TRUE(export_completes(earlier));
  Scenario s;
  s.what = "export over an earlier export";
  s.scratch = scratch_.path();
  s.old_outputs = velloquin::testing::folder_tree(out());

  model::ExportRequest again = request(add_frames(5));
  again.overwrite = true;
  again.destinationPath = (scratch_.path() / "reference").string();
  ASSERT_TRUE(export_completes(again));
  s.new_outputs = velloquin::testing::folder_tree(scratch_.path() / "reference");
  // Called from several threads at once: each call makes its own request.
  s.line = [again](const fs::path& folder) {
    model::ExportRequest into = again;
    into.destinationPath = folder.string();
    return export_line(1, into);
  };
  s.next_install = [this](int id, const fs::path& folder) { return next_install(id, folder); };
  kill_after_every_call(s);
}

TEST_F(InstallKill, ABatchJobsInstallOverItsEarlierOutputs) {
  frames_ = add_frames(2);
  const fs::path media = scratch_.path() / "media";
  const fs::path outputs = scratch_.path() / "outputs";
  model::BatchSnapshot snapshot;
  snapshot.defaults.collisionPolicy = model::CollisionPolicy::replace_existing;
  const auto run_line = [&snapshot](int id, const fs::path& folder) {
    model::BatchSnapshot into = snapshot;
    into.defaults = batch::test::defaults_into(folder, "{project}");
    into.defaults.collisionPolicy = model::CollisionPolicy::replace_existing;
    return "{\"id\":" + std::to_string(id) +
           ",\"cmd\":\"run_batch\",\"args\":{\"request\":{\"runId\":\"run\",\"snapshot\":" +
           model::batch_snapshot_to_compact_json(into) + ",\"confirmWarnings\":true}}}";
  };
  const auto job = [&](std::size_t images) {
    model::BatchJobSnapshot j = batch::test::image_job("walk", media / std::to_string(images), "walk", images, 12, 10);
    j.projectName = "walk";
    j.snapshot.processing.enabled = false;
    j.snapshot.bounds.settings.enabled = false;
    return j;
  };
  // A run that completes its one job.
  const auto run_completes = [&] {
    const auto replies = replies_of_run(scratch_.path(), {run_line(1, outputs)});
    const bool ok = replies.contains(1) && replies.at(1).find("\"completed\":1,") != std::string::npos;
    EXPECT_TRUE(ok) << (replies.contains(1) ? replies.at(1) : "no reply");
    return ok;
  };

  snapshot.jobs = {job(2)};
  ASSERT_TRUE(run_completes());
  Scenario s;
  s.what = "batch job's install over its earlier outputs";
  s.scratch = scratch_.path();
  s.old_outputs = velloquin::testing::folder_tree(outputs);
  snapshot.jobs = {job(3)};
  ASSERT_TRUE(run_completes());
  s.new_outputs = velloquin::testing::folder_tree(outputs);
  ASSERT_EQ(extras(outputs), std::vector<std::string>{});
  s.line = [&](const fs::path& folder) { return run_line(1, folder); };
  s.next_install = [this](int id, const fs::path& folder) { return next_install(id, folder); };
  kill_after_every_call(s);
}

}  // namespace
}  // namespace velloquin::commands
