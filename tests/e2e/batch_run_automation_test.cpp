// run_batch and open_batch_output end to end: the automation host as its own process, projects
// saved at test time over images and clips made at test time, the real FFmpeg and FFprobe, and a
// recording stand-in for the desktop's opener.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/export_test_support.hpp"
#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "json/parse.hpp"
#include "json/writer.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "model/project/project_snapshot_json.hpp"
#include "support/automation_calls.hpp"
#include "support/batch_fixtures.hpp"
#include "support/failing_writes.hpp"
#include "support/fake_tools.hpp"
#include "support/recording_host.hpp"
#include "support/run_program.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::commands {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::error_json;
using testing::json_quoted;
using testing::member;
using testing::RecordingHost;

// The one event name that batch_events looks at; events under other names are skipped there.
constexpr const char* kBatchEvent = "velloquin://batch-progress";

// The run identifier chosen here comes back in each batch event and is also what cancel_job takes
// to stop the run. Warnings stay unconfirmed unless the caller says otherwise.
std::string run_args(const std::string& run_id, const model::BatchSnapshot& snapshot, bool confirm = false) {
  return "{\"request\":{\"runId\":" + json_quoted(run_id) +
         ",\"snapshot\":" + model::batch_snapshot_to_compact_json(snapshot) +
         ",\"confirmWarnings\":" + (confirm ? "true" : "false") + "}}";
}

std::string path_args(const std::string& path) {
  return "{\"path\":" + json_quoted(path) + "}";
}

// Polls every 10 ms for up to 1000 rounds, about ten seconds, and then looks one last time, so a
// condition met during the final sleep still counts.
bool wait_until(const std::function<bool()>& done) {
  for (int i = 0; i < 1000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// Gives the tests their inputs, jobs and readable summaries of a run. Media is made under
// base_/media and outputs go to out_. A test fills snapshot_.jobs, sends the batch with run_args
// through a RecordingHost, and turns the reply and events into short lines with outcomes, counts
// and batch_events, which can be compared as plain lists of strings.
class BatchRunAutomation : public velloquin::testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Canonical, because the tests compare paths from the replies as text with paths built from
    // base_.
    base_ = fs::canonical(scratch_.path());
    out_ = base_ / "out";
    // The index in the template counts from one, so the first job "walk" is written as "walk-1".
    snapshot_.defaults = batch::test::defaults_into(out_, "{project}-{index}");
  }

  fs::path workspace_root() const { return cache_home_ / "com.dorva.velloquin" / "workspaces"; }

  // Counts the entries under the workspace root. The tests expect zero after a run, whether its
  // jobs completed, failed or were cancelled. A root that was never made counts as zero as well;
  // iterating over a missing folder would throw.
  std::size_t workspaces_left() const {
    if (!fs::exists(workspace_root())) return 0;
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(workspace_root()), fs::directory_iterator()));
  }

  // `count` images with an opaque square on a transparent ground (so bounds find content), or
  // transparent throughout.
  std::vector<std::string> images(const std::string& stem, std::size_t count, bool opaque = true) const {
    const fs::path folder = base_ / "media" / stem;
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < count; ++i) {
      image_decode::RgbaImage image(12, 10);
      // The square covers rows 2 to 7 and ends at column 8, while its left edge moves with the
      // image's number: column 2, 3, 4, then 2 again. Image 0 is therefore 7 pixels wide and image
      // 2 is 5. When `opaque` is false the loop body never runs and the image stays as
      // constructed.
      for (std::uint32_t y = 2; opaque && y < 8; ++y) {
        for (std::uint32_t x = 2 + static_cast<std::uint32_t>(i % 3); x < 9; ++x) {
          std::uint8_t* p = image.pixels.data() + (std::size_t{y} * 12 + x) * 4;
          p[0] = 200, p[1] = 40, p[2] = 30, p[3] = 255;
        }
      }
      const fs::path path = folder / (stem + "_" + std::to_string(i) + ".png");
      EXPECT_TRUE(image_encode::write_png_file(path, image).has_value());
      paths.push_back(path.string());
    }
    return paths;
  }

  // A clip of FFmpeg's test picture.
  std::string clip(const std::string& name, int rate, double seconds,
                   const std::string& size = "64x48") const {
    fs::create_directories(base_ / "media");
    const fs::path path = base_ / "media" / name;
    // Rate times duration gives the number of frames: 10 per second for 1 second makes 10. The
    // size must be even both ways, since yuv420p stores colour at half the width and height.
    // -nostdin keeps FFmpeg from reading the test's own input.
    const velloquin::testing::ProgramRun run = velloquin::testing::run_program(
        {"ffmpeg", "-v", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
         "testsrc=size=" + size + ":rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds),
         "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", path.string()});
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. After a failure
    // the path is still returned, and the error shows FFmpeg's own output.
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return path.string();
  }

  // The id doubles as the project name, so it also appears in the output names through
  // "{project}". The size given, 12 by 10, is that of the pictures made by images(); a job over
  // other pictures has to replace it, as the noise jobs below do.
  model::BatchJobSnapshot image_job(const std::string& id, std::vector<std::string> paths) const {
    model::BatchJobSnapshot job;
    job.id = id;
    job.projectName = id;
    job.snapshot =
        batch::test::snapshot_over(model::ProjectSourceKind::image_sequence, std::move(paths), 12, 10);
    job.snapshot.processing.enabled = false;
    return job;
  }

  // The width and height have to match the clip. The defaults agree with those of clip(), 64x48,
  // so a test that makes a 640x480 clip passes that size here too. Bounds are switched off, unlike
  // in image_job, which leaves them as the fixture sets them.
  model::BatchJobSnapshot video_job(const std::string& id, const std::string& path, double seconds,
                                    std::uint32_t width = 64, std::uint32_t height = 48) const {
    model::BatchJobSnapshot job;
    job.id = id;
    job.projectName = id;
    job.snapshot = batch::test::snapshot_over(model::ProjectSourceKind::video, {path}, width, height);
    job.snapshot.extraction = {0.0, seconds, 1, std::nullopt};
    job.snapshot.processing.enabled = false;
    job.snapshot.bounds.settings.enabled = false;
    return job;
  }

  // "<jobIndex> <state> <stage> <completed>/<total> <message>" per batch event, the identifiers
  // checked; the extraction's running times are folded into one "<jobIndex> extracting" line.
  std::vector<std::string> batch_events(const RecordingHost& host, const std::string& run_id) const {
    // Jobs are looked up in snapshot_, so it must still hold the jobs of the run being read. An
    // index beyond them throws from at() and fails the test.
    std::vector<std::string> out;
    for (const auto& [name, payload] : host.events()) {
      if (name != kBatchEvent) continue;
      EXPECT_EQ(member(payload, "runId").as_string(), run_id);
      const std::uint64_t index = member(payload, "jobIndex").as_number().u;
      EXPECT_EQ(member(payload, "totalJobs").as_number().u, snapshot_.jobs.size());
      EXPECT_EQ(member(payload, "jobId").as_string(), snapshot_.jobs.at(index).id);
      const std::string message = member(payload, "message").as_string();
      if (message.starts_with("Extracting at ")) {
        const std::string line = std::to_string(index) + " extracting";
        // How often FFmpeg reports its time differs from run to run. Folding adjacent reports into
        // one line gives a list that can be compared exactly.
        if (out.empty() || out.back() != line) out.push_back(line);
        continue;
      }
      out.push_back(std::to_string(index) + " " + member(payload, "state").as_string() + " " +
                    member(payload, "stage").as_string() + " " +
                    std::to_string(member(payload, "completed").as_number().u) + "/" +
                    std::to_string(member(payload, "total").as_number().u) + " " + message);
    }
    return out;
  }

  // "<jobId> <state>" per job of a run's result, with the error's code and message when it has one
  // (the parsed reply no longer shows the order of its members; the tests look at that in the line).
  static std::vector<std::string> outcomes(const json::Value& result) {
    // A job without an error gives "walk completed" or "jump skipped". One with an error gives its
    // state, code and message in a row, as in "clip failed batch_output_collision A planned output
    // changed after preflight."
    std::vector<std::string> out;
    for (const json::Value& job : member(result, "jobs").as_array()) {
      std::string line = member(job, "jobId").as_string() + " " + member(job, "state").as_string();
      if (const json::Value& error = member(job, "error"); !error.is_null()) {
        EXPECT_TRUE(member(error, "detail").is_null()) << line;
        line += " " + member(error, "code").as_string() + " " + member(error, "message").as_string();
      }
      out.push_back(line);
    }
    return out;
  }

  // A job's error as the reply line writes it: code, message, and a detail that is always null.
  static std::string job_error_text(const std::string& code, const std::string& message) {
    return "\"error\":{\"code\":" + json_quoted(code) + ",\"message\":" + json_quoted(message) +
           ",\"detail\":null}";
  }

  // Gives one line in a fixed order, such as "completed=1 failed=0 cancelled=0 skipped=0", so a
  // single comparison covers the four totals.
  static std::string counts(const json::Value& result) {
    std::string out;
    for (const char* key : {"completed", "failed", "cancelled", "skipped"}) {
      out +=
          std::string(out.empty() ? "" : " ") + key + "=" + std::to_string(member(result, key).as_number().u);
    }
    return out;
  }

  // The job index counts from zero and the frames from one: export_lines(1, 2) gives "1 running
  // export 1/2 Composed frame 1 of 2." and then the same for 2/2.
  static std::vector<std::string> export_lines(std::size_t index, std::size_t frames) {
    std::vector<std::string> lines;
    for (std::size_t i = 1; i <= frames; ++i) {
      lines.push_back(std::to_string(index) + " running export " + std::to_string(i) + "/" +
                      std::to_string(frames) + " Composed frame " + std::to_string(i) + " of " +
                      std::to_string(frames) + ".");
    }
    return lines;
  }

  fs::path base_;
  fs::path out_;
  // The batch that is sent, and also what batch_events checks the events against. Replace its jobs
  // for another run only after the events of the earlier one have been read.
  model::BatchSnapshot snapshot_;
};

// Strings the parts together in the order given, which lets an expected event list mix single
// lines with the output of export_lines.
std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(BatchRunAutomation, ThreeSavedProjectsRunOneAfterAnotherWithTheirEvents) {
  // The video sits between two image jobs, so the event list shows the extraction stage beginning
  // after the first job is complete and ending before the third starts.
  snapshot_.jobs = {image_job("walk", images("walk", 3)), video_job("clip", clip("clip.mp4", 10, 1.0), 1.0),
                    image_job("jump", images("jump", 2))};
  RecordingHost host(base_);
  // Each job is a project the user saved; the batch carries their snapshots.
  for (std::size_t i = 0; i < snapshot_.jobs.size(); ++i) {
    // The saves take ids 1 to 3; the run uses 10 to stay clear of them.
    const int id = static_cast<int>(i) + 1;
    host.call(
        id, "save_project",
        "{\"request\":{\"path\":" + json_quoted((base_ / (snapshot_.jobs[i].id + ".velloquin")).string()) +
            ",\"snapshot\":" + model::project_snapshot_to_compact_json(snapshot_.jobs[i].snapshot) +
            ",\"expectedStamp\":null,\"overwriteExternal\":false,\"createdAt\":null}}");
    ASSERT_TRUE(host.ok(id).is_object());
  }

  host.call(10, "run_batch", run_args("run-1", snapshot_));
  const json::Value result = host.ok(10);
  ASSERT_TRUE(result.is_object());
  EXPECT_EQ(member(result, "runId").as_string(), "run-1");
  EXPECT_EQ(outcomes(result),
            (std::vector<std::string>{"walk completed", "clip completed", "jump completed"}));
  EXPECT_EQ(counts(result), "completed=3 failed=0 cancelled=0 skipped=0");

  // Compared as a whole, so the order is fixed too: a job's completion comes before the next job's
  // inspection. The clip extracts ten frames but composes two, so the two stages count separately.
  EXPECT_EQ(batch_events(host, "run-1"),
            joined({{"0 running inspect 0/1 Inspecting source."},
                    export_lines(0, 3),
                    {"0 completed complete 1/1 Job completed.", "1 running inspect 0/1 Inspecting source.",
                     "1 extracting", "1 running extract 10/10 Extracted 10 frames."},
                    export_lines(1, 2),
                    {"1 completed complete 1/1 Job completed.", "2 running inspect 0/1 Inspecting source."},
                    export_lines(2, 2),
                    {"2 completed complete 1/1 Job completed."}}));

  const std::string names[] = {"walk-1", "clip-2", "jump-3"};
  const std::size_t frames[] = {3, 2, 2};
  const json::Array& jobs = member(result, "jobs").as_array();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    const json::Value& output = member(jobs[i], "output");
    EXPECT_EQ(member(output, "metadataPath").as_string(), (out_ / (names[i] + ".json")).string());
    EXPECT_EQ(member(output, "sheetPath").as_string(), (out_ / (names[i] + ".png")).string());
    EXPECT_EQ(member(output, "framesDirectory").as_string(), (out_ / (names[i] + "_frames")).string());
    EXPECT_EQ(member(output, "frameCount").as_number().u, frames[i]);
    // Each job leaves a metadata file, a sheet and a frames folder. Three jobs make the nine
    // entries counted after the loop.
    EXPECT_TRUE(fs::is_regular_file(out_ / (names[i] + ".json")));
    EXPECT_TRUE(fs::is_regular_file(out_ / (names[i] + ".png")));
    EXPECT_EQ(std::distance(fs::directory_iterator(out_ / (names[i] + "_frames")), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(frames[i]));
  }
  // Nothing but the outputs: no staging folder, no backup, and no workspace under the root.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 9);
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(BatchRunAutomation, RunsThePreflightFirstAndRefusesWhatItBlocksOrWarnsOf) {
  // The second job points at a picture that was never written, which is a preflight error. The
  // first job is fine on its own, yet the whole batch is refused.
  snapshot_.jobs = {image_job("walk", images("walk", 2)),
                    image_job("gone", {(base_ / "media" / "gone.png").string()})};
  RecordingHost host(base_);
  // Sent with the warnings confirmed, to show that confirming does not let errors through.
  host.call(1, "run_batch", run_args("run-1", snapshot_, true));
  EXPECT_EQ(host.reply_line(1), host.reply_of(1, "err",
                                              error_json("batch_preflight_failed", std::nullopt,
                                                         "Batch execution is blocked by preflight errors.")));

  // Only warnings: the name "walk:1" is made safe as "walk_1".
  snapshot_.jobs.pop_back();
  snapshot_.defaults.namingTemplate = "{project}:{index}";
  host.call(2, "run_batch", run_args("run-2", snapshot_, false));
  EXPECT_EQ(host.reply_line(2),
            host.reply_of(2, "err",
                          error_json("batch_warnings_unconfirmed", std::nullopt,
                                     "Confirm the preflight warnings before running the batch.")));
  // Neither refused run may have sent a batch event. The empty identifier is just a filler, as no
  // event is expected to be compared with it.
  EXPECT_TRUE(batch_events(host, "").empty());
  EXPECT_FALSE(fs::exists(out_ / "walk_1.json"));

  // The same batch as before, now confirmed: the confirmation alone makes the difference between
  // refusal and a finished run.
  host.call(3, "run_batch", run_args("run-3", snapshot_, true));
  EXPECT_EQ(counts(host.ok(3)), "completed=1 failed=0 cancelled=0 skipped=0");
  EXPECT_TRUE(fs::is_regular_file(out_ / "walk_1.json"));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(BatchRunAutomation, AFailingJobStopsTheRunOnlyUnderStop) {
  // Transparent frames with bounds on: the export finds nothing to bound, which no preflight sees.
  model::BatchJobSnapshot empty = image_job("empty", images("empty", 2, false));
  snapshot_.jobs = {empty, image_job("walk", images("walk", 2)), image_job("jump", images("jump", 2))};
  // Under this policy the first failure ends the run, and the two jobs after it are reported as
  // skipped without having started.
  snapshot_.defaults.failurePolicy = model::FailurePolicy::stop;
  RecordingHost host(base_);
  host.call(1, "run_batch", run_args("run-stop", snapshot_));
  const json::Value stopped = host.ok(1);
  ASSERT_TRUE(stopped.is_object());
  const std::string empty_message = "Every selected frame is empty at the current alpha threshold.";
  const std::string failure = "all_frames_empty " + empty_message;
  EXPECT_EQ(outcomes(stopped),
            (std::vector<std::string>{"empty failed " + failure, "walk skipped", "jump skipped"}));
  EXPECT_NE(host.reply_line(1).find(job_error_text("all_frames_empty", empty_message)), std::string::npos)
      << host.reply_line(1);
  EXPECT_EQ(counts(stopped), "completed=0 failed=1 cancelled=0 skipped=2");
  // The failing job reports its start and its failure, with the error's message as the event's
  // message. The skipped jobs send no events at all.
  EXPECT_EQ(batch_events(host, "run-stop"),
            (std::vector<std::string>{"0 running inspect 0/1 Inspecting source.",
                                      "0 failed failed 0/1 " + empty_message}));

  // The same jobs run again with just the policy changed, so the other outcome for "walk" and
  // "jump" comes from the policy.
  snapshot_.defaults.failurePolicy = model::FailurePolicy::continue_;
  host.call(2, "run_batch", run_args("run-continue", snapshot_));
  const json::Value continued = host.ok(2);
  EXPECT_EQ(outcomes(continued),
            (std::vector<std::string>{"empty failed " + failure, "walk completed", "jump completed"}));
  EXPECT_EQ(counts(continued), "completed=2 failed=1 cancelled=0 skipped=0");
  EXPECT_FALSE(fs::exists(out_ / "empty-1.json"));
  // The index is the job's place in the batch and not a count of successes: "walk" stays number 2
  // although the job before it wrote nothing.
  EXPECT_TRUE(fs::is_regular_file(out_ / "walk-2.json"));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

// A job whose sheet, taller than the rows its writer holds at once, cannot be written under a file-size
// limit that its frames fit under: the job fails with the write error while it composes (it used to
// stall the whole run), and the run goes on by its failure policy. The same for jobs whose sheets meet a
// volume that fills up and a device that fails part way through (a quota reached is answered as a full
// volume is, and the export's own test goes through every kind).
TEST_F(BatchRunAutomation, AJobsSheetThatCannotBeWrittenFailsTheJobAndTheRunGoesOn) {
  const fs::path folder = base_ / "media" / "noise";
  fs::create_directories(folder);
  std::vector<std::string> paths;
  // Each frame is 64 * 64 * 4 = 16,384 bytes of raw pixels, far below the file-size limit set
  // further down. Together the 300 frames come to 4,915,200 bytes, well above it. Noise hardly
  // compresses, so the sheet stays too large while the single frames fit.
  for (std::uint32_t i = 0; i < 300; ++i) {
    const fs::path path = folder / ("noise_" + std::to_string(i) + ".png");
    test_images::write_bytes(path, export_::testing::noise_frame(64, 64, i));
    paths.push_back(path.string());
  }
  // image_job records 12 by 10 pictures, so each place that holds a size is set to 64 here: the
  // source, the entry for each of the 300 files, and the canvas. Bounds are off to keep the frames
  // at their full size.
  const auto noise = [&](const std::string& id) {
    model::BatchJobSnapshot job = image_job(id, paths);
    job.snapshot.source.width = job.snapshot.source.height = 64;
    job.snapshot.source.dimensions.assign(paths.size(), model::SourceDimensions{64, 64});
    job.snapshot.canvas.width = job.snapshot.canvas.height = 64;
    job.snapshot.sheet = {20, 0, 0};
    job.snapshot.bounds.settings.enabled = false;
    return job;
  };
  snapshot_.jobs = {noise("noise"), noise("full"), noise("device"), image_job("walk", images("walk", 2))};
  // Each job's sheet is written under its output's base name ("{project}-{index}"), and fails before the
  // file-size limit is reached.
  RecordingHost host(base_, testing::failing_writes_environment(
                                {{"full-2.png", ENOSPC, 1 << 19}, {"device-3.png", EIO, 1 << 19}}));
  // 1 << 20 is 1,048,576 bytes, twice the 1 << 19 given for the injected failures. The jobs "full"
  // and "device" therefore meet their own error and not this limit.
  const rlimit limit{1 << 20, 1 << 20};
  // Set on the host's process once it is running and before the batch is sent, which leaves files
  // written by the test itself unlimited.
  ASSERT_EQ(::prlimit(host.session().pid(), RLIMIT_FSIZE, &limit, nullptr), 0);
  host.call(1, "run_batch", run_args("run-limit", snapshot_));
  const json::Value result = host.ok(1);
  ASSERT_TRUE(result.is_object()) << "no answer: the host stopped or fell silent";
  // The three jobs fail for different reasons underneath, but the user gets the same code and
  // message for each.
  const std::string failed = " failed export_failed The sprite sheet could not be written.";
  EXPECT_EQ(outcomes(result), (std::vector<std::string>{"noise" + failed, "full" + failed, "device" + failed,
                                                        "walk completed"}));
  for (const char* name : {"noise-1.json", "full-2.json", "device-3.json"})
    EXPECT_FALSE(fs::exists(out_ / name)) << name;
  // The job after the three failures still runs, and keeps its number 4.
  EXPECT_TRUE(fs::is_regular_file(out_ / "walk-4.json"));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

// A job whose workspace lies on another volume than its output folder has its outputs copied there.
// A copy whose writes take nothing, as some file systems answer, fails the job instead of being
// retried for ever.
TEST_F(BatchRunAutomation, ACopyOntoAnotherVolumeWhoseWritesTakeNothingFailsTheJob) {
  // On Linux this is usually a file system held in memory, and so a different device from the
  // scratch folder.
  const fs::path other_volume = "/dev/shm";
  struct stat here = {};
  struct stat there = {};
  // Two paths lie on the same file system when their device numbers agree. Without a second one
  // there would be no copy between volumes to test, so the test is skipped.
  if (::stat(base_.c_str(), &here) != 0 || ::stat(other_volume.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev) {
    GTEST_SKIP() << "no second file system to copy onto";
  }
  // Removes the folder when the test ends, also when a failed ASSERT returns early. It lies
  // outside the scratch folder, so nothing else here would remove it. The error_code form does not
  // report failures by throwing, which matters in a destructor. The process id in the name keeps
  // test processes running side by side apart.
  struct Removal {
    fs::path path;
    ~Removal() {
      std::error_code ignored;
      fs::remove_all(path, ignored);
    }
  } far{other_volume / ("velloquin-batch-copy-" + std::to_string(::getpid()))};
  snapshot_.defaults.outputRoot = far.path.string();
  snapshot_.jobs = {image_job("walk", images("walk", 2))};
  // The sheet is the first output copied, as "artifact-0" inside the output folder's staging folder.
  RecordingHost host(base_, testing::failing_writes_environment({{"artifact-0", 0, 0}}));
  host.call(1, "run_batch", run_args("run-copy", snapshot_));
  const json::Value result = host.ok(1);
  ASSERT_TRUE(result.is_object()) << "no answer: the host stopped or fell silent";
  EXPECT_EQ(outcomes(result),
            (std::vector<std::string>{"walk failed internal A filesystem operation failed."}));
  // is_empty throws for a missing path, so this asks for two things: the output folder was made,
  // and nothing is left in it, neither a partial output nor the staging folder.
  EXPECT_TRUE(fs::is_empty(far.path));
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(BatchRunAutomation, CancellingDuringTheSecondJobsExtractionCancelsItAndEveryLaterJob) {
  // Long enough that FFmpeg is still writing frames when the cancel arrives.
  snapshot_.jobs = {image_job("walk", images("walk", 2)),
                    video_job("long", clip("long.mp4", 25, 40.0, "640x480"), 40.0, 640, 480),
                    image_job("jump", images("jump", 2)), image_job("land", images("land", 2))};
  RecordingHost host(base_);
  host.call(1, "run_batch", run_args("run-1", snapshot_));
  // Waits for the first extract event of job index 1, the second job, as the index counts from
  // zero. Cancelling sooner could hit the first job and give other outcomes.
  for (;;) {
    auto event = host.next_event();
    ASSERT_TRUE(event.has_value()) << "the second job never reported its extraction";
    if (member(*event, "jobIndex").as_number().u == 1 && member(*event, "stage").as_string() == "extract")
      break;
  }
  // The identifier is taken while the run lasts: a second run under it is refused before anything runs.
  host.call(4, "run_batch", run_args("run-1", snapshot_));
  // This reply arrives while call 1 is still unanswered. The host goes on taking calls during a
  // run, which is also what lets the cancel get through.
  EXPECT_EQ(host.reply_line(4), host.reply_of(4, "err",
                                              error_json("conflict", std::nullopt,
                                                         "A job with this identifier is already active.")));
  host.call(2, "cancel_job", "{\"jobId\":\"run-1\"}");
  // The answer true says that a run with this identifier was found; after the run the same call
  // gives false.
  EXPECT_EQ(host.reply_line(2), host.reply_of(2, "ok", "true"));

  const json::Value result = host.ok(1);
  ASSERT_TRUE(result.is_object());
  // The job that was interrupted carries an error. The two behind it never started, so they are
  // cancelled without one.
  EXPECT_EQ(
      outcomes(result),
      (std::vector<std::string>{"walk completed", "long cancelled cancelled Frame extraction was cancelled.",
                                "jump cancelled", "land cancelled"}));
  EXPECT_NE(host.reply_line(1).find(job_error_text("cancelled", "Frame extraction was cancelled.")),
            std::string::npos);
  // The three are the interrupted job and the two waiting ones. Cancelled jobs are counted apart
  // from failed and skipped ones.
  EXPECT_EQ(counts(result), "completed=1 failed=0 cancelled=3 skipped=0");
  const std::vector<std::string> events = batch_events(host, "run-1");
  ASSERT_FALSE(events.empty());
  // A failing job sends a last "failed" event, but a cancelled one does not: the extraction report
  // stays the last event, and the jobs behind it send nothing.
  EXPECT_EQ(events.back(), "1 extracting");
  EXPECT_FALSE(fs::exists(out_ / "long-2.json"));
  EXPECT_EQ(workspaces_left(), 0u);
  // The run is over and its identifier free again.
  host.call(3, "cancel_job", "{\"jobId\":\"run-1\"}");
  EXPECT_EQ(host.reply_line(3), host.reply_of(3, "ok", "false"));
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(BatchRunAutomation, ReplaceExistingInstallsOverEarlierOutputsAndNeverEmptiesALinkedFramesFolder) {
  snapshot_.jobs = {image_job("walk", images("walk", 2))};
  RecordingHost host(base_);
  host.call(1, "run_batch", run_args("run-1", snapshot_));
  ASSERT_EQ(counts(host.ok(1)), "completed=1 failed=0 cancelled=0 skipped=0");
  // Kept to compare with the second run, which writes three frames and not two and so must leave
  // different metadata under the same name.
  const std::string first_metadata = velloquin::testing::read_text(out_ / "walk-1.json");

  // The user points the planned frames folder at a folder of their own.
  const fs::path keep = base_ / "keep";
  fs::create_directories(keep);
  velloquin::testing::write_text(keep / "precious.png", "mine");
  fs::remove_all(out_ / "walk-1_frames");
  // The planned folder name now leads to the user's own files. Clearing it through the link would
  // delete precious.png.
  fs::create_directory_symlink(keep, out_ / "walk-1_frames");
  velloquin::testing::write_text(out_ / "walk-1.png", "old sheet");

  snapshot_.jobs = {image_job("walk", images("walk", 3))};
  // The batch again has one job called "walk", so it plans the same "walk-1" names, and under this
  // policy the existing outputs are replaced.
  snapshot_.defaults.collisionPolicy = model::CollisionPolicy::replace_existing;
  host.call(2, "run_batch", run_args("run-2", snapshot_));
  const json::Value replaced = host.ok(2);
  ASSERT_EQ(counts(replaced), "completed=1 failed=0 cancelled=0 skipped=0");
  EXPECT_EQ(member(member(member(replaced, "jobs").as_array()[0], "output"), "frameCount").as_number().u, 3u);
  EXPECT_NE(velloquin::testing::read_text(out_ / "walk-1.json"), first_metadata);
  EXPECT_NE(velloquin::testing::read_text(out_ / "walk-1.png"), "old sheet");
  // The link itself was replaced by a real folder. The checks below show the new frames in that
  // folder, and the user's folder with its one file untouched.
  EXPECT_FALSE(fs::is_symlink(out_ / "walk-1_frames"));
  EXPECT_EQ(std::distance(fs::directory_iterator(out_ / "walk-1_frames"), fs::directory_iterator()), 3);
  EXPECT_EQ(velloquin::testing::read_text(keep / "precious.png"), "mine");
  EXPECT_EQ(std::distance(fs::directory_iterator(keep), fs::directory_iterator()), 1);
  // Metadata, sheet and frames folder: a staging folder or a backup left behind would make more
  // than three.
  EXPECT_EQ(std::distance(fs::directory_iterator(out_), fs::directory_iterator()), 3);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(BatchRunAutomation, AnOutputThatAppearsAfterThePreflightIsNeverOverwritten) {
  // 12 seconds at 25 frames a second give 300 frames, which leaves time to write the rival file
  // before the job gets to installing its outputs.
  snapshot_.jobs = {video_job("clip", clip("clip.mp4", 25, 12.0, "640x480"), 12.0, 640, 480),
                    image_job("walk", images("walk", 2))};
  RecordingHost host(base_);
  host.call(1, "run_batch", run_args("run-1", snapshot_));
  // An extract event means that the preflight is over and found the names free. A file written
  // before that point would be a collision the preflight could see, which is another case.
  for (;;) {
    auto event = host.next_event();
    ASSERT_TRUE(event.has_value());
    if (member(*event, "stage").as_string() == "extract") break;
  }
  // Someone else writes the first job's metadata file while its frames are being extracted.
  velloquin::testing::write_text(out_ / "clip-1.json", "someone else's");
  const json::Value result = host.ok(1);
  EXPECT_EQ(
      outcomes(result),
      (std::vector<std::string>{
          "clip failed batch_output_collision A planned output changed after preflight.", "walk completed"}));
  EXPECT_EQ(velloquin::testing::read_text(out_ / "clip-1.json"), "someone else's");
  // The sheet and the frames folder had free names, yet they are absent as well: a collision on
  // one output keeps back the job's whole set.
  EXPECT_FALSE(fs::exists(out_ / "clip-1.png"));
  EXPECT_FALSE(fs::exists(out_ / "clip-1_frames"));
  // Staging folders start with this prefix, so none may remain after the failed install.
  for (const auto& entry : fs::directory_iterator(out_)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with(".velloquin-")) << entry.path();
  }
  const std::vector<std::string> events = batch_events(host, "run-1");
  EXPECT_NE(std::find(events.begin(), events.end(),
                      "0 failed failed 0/1 A planned output changed after preflight."),
            events.end());
  EXPECT_EQ(workspaces_left(), 0u);
  EXPECT_EQ(host.session().finish(), 0);
}

// Adds a scripted xdg-open to the batch fixture. The tests complete a batch first, then ask the
// host to open folders and read back what the script was given. The script appends, so several
// openings add up in one file. record_ and tools_ are initialised from scratch_, which is ready by
// then because the base class is constructed first.
class OpenBatchOutputAutomation : public BatchRunAutomation {
 protected:
  // A stand-in for the desktop's opener that records each target it is given, one a line.
  void record_openings() { tools_.add("xdg-open", "printf '%s\\n' \"$@\" >> '" + record_.string() + "'"); }

  // Splits the record at its line ends: "a\nb\n" gives "a" and "b" with no empty third entry. A
  // last line without an end is kept too, as substr then takes the rest of the text.
  std::vector<std::string> opened() const {
    std::vector<std::string> lines;
    std::string text = velloquin::testing::read_text(record_);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find('\n', start);
      lines.push_back(text.substr(start, end - start));
      start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
  }

  // Runs a one-job batch into out_ and gives its output folder.
  void complete_one_job(RecordingHost& host, int id) {
    // The run's identifier is made from the call's id. A failed ASSERT in here leaves this helper
    // alone, and the calling test carries on.
    snapshot_.jobs = {image_job("walk", images("walk", 2))};
    host.call(id, "run_batch", run_args("run-" + std::to_string(id), snapshot_));
    ASSERT_EQ(counts(host.ok(id)), "completed=1 failed=0 cancelled=0 skipped=0");
  }

  fs::path record_ = scratch_.path() / "opened.txt";
  velloquin::testing::FakeToolFolder tools_{scratch_.path() / "tools"};
};

TEST_F(OpenBatchOutputAutomation, OpensOnlyAFolderCompletedInThisRun) {
  record_openings();
  fs::create_directories(base_ / "elsewhere");
  RecordingHost host(base_);
  complete_one_job(host, 1);
  fs::create_directory_symlink(out_, base_ / "link");

  const std::string refused_unsafe =
      error_json("unsafe_path", std::nullopt, "Only a verified completed batch output folder can be opened.");
  struct Case {
    std::string path;
    std::string reply;
  };
  // The first three paths lead to the same completed folder: as it is, with extra separators and
  // dots, and through a link. The next three exist but are no completed output folder, even the
  // ones inside it. The last does not exist and gets an error of its own.
  const Case cases[] = {
      {out_.string(), "null"},
      {base_.string() + "//media/../out/.", "null"},
      {(base_ / "link").string(), "null"},
      {(out_ / "walk-1.png").string(), refused_unsafe},
      {(out_ / "walk-1_frames").string(), refused_unsafe},
      {(base_ / "elsewhere").string(), refused_unsafe},
      {(base_ / "missing").string(), error_json("not_found", "No such file or directory (os error 2)",
                                                "The completed output folder could not be found.")},
  };
  // The ids start at 11, clear of the run's id 1.
  int id = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    host.call(++id, "open_batch_output", path_args(c.path));
    // "null" is both the expected reply and the mark of a success; other replies are expected
    // under "err".
    EXPECT_EQ(host.reply_line(id), host.reply_of(id, c.reply == "null" ? "ok" : "err", c.reply));
  }
  // The reply does not wait for the opener, so the record may lag behind it. The short sleep
  // afterwards gives an unwanted fourth opening time to show up.
  ASSERT_TRUE(wait_until([&] { return opened().size() >= 3; }));
  std::this_thread::sleep_for(100ms);
  // The opener is given the resolved folder each time, not the spelling that was sent.
  EXPECT_EQ(opened(), (std::vector<std::string>{out_.string(), out_.string(), out_.string()}));
  EXPECT_EQ(host.session().finish(), 0);

  // A new run of the application never completed it.
  RecordingHost again(base_);
  // The folder still exists and is complete on disk, but this host process has not run the batch
  // itself, so it refuses.
  again.call(1, "open_batch_output", path_args(out_.string()));
  EXPECT_EQ(again.reply_line(1), again.reply_of(1, "err", refused_unsafe));
  EXPECT_EQ(again.session().finish(), 0);
  EXPECT_EQ(opened().size(), 3u);
}

TEST_F(OpenBatchOutputAutomation, AnOpenerThatHangsDoesNotHoldTheReply) {
  const fs::path pid_file = base_ / "opener.pid";
  // The process id is written to a temporary name and then renamed, so the file is complete as
  // soon as it exists. exec puts sleep in place of the shell under the same process id, which
  // makes the recorded id that of the sleeping process.
  tools_.add("xdg-open", "echo $$ > '" + pid_file.string() + ".tmp'; mv '" + pid_file.string() + ".tmp' '" +
                             pid_file.string() + "'; exec sleep 60");
  RecordingHost host(base_);
  complete_one_job(host, 1);
  host.call(2, "open_batch_output", path_args(out_.string()));
  EXPECT_EQ(host.reply_line(2), host.reply_of(2, "ok", "null"));
  // The reply came while the opener still runs: nobody waited for it.
  ASSERT_TRUE(wait_until([&] { return fs::exists(pid_file); }));
  const int opener = std::stoi(velloquin::testing::read_text(pid_file));
  // Signal 0 delivers nothing and only asks whether the process exists. The test then kills it, so
  // that it does not sleep on for a minute.
  EXPECT_EQ(::kill(opener, 0), 0);
  ::kill(opener, SIGKILL);
  EXPECT_EQ(host.session().finish(), 0);
}

TEST_F(OpenBatchOutputAutomation, AMissingOpenerIsReportedAsTheFolderNotOpened) {
  // Image jobs need neither FFmpeg nor FFprobe, so the search path can hold nothing at all.
  velloquin::testing::ScopedEnv path("PATH", (scratch_.path() / "tools").string());
  // Started after the search path is changed, because a process takes its environment when it
  // starts. No script was added to the tools folder in this test, so xdg-open cannot be found
  // there.
  RecordingHost host(base_);
  complete_one_job(host, 1);
  host.call(2, "open_batch_output", path_args(out_.string()));
  // The batch itself succeeded and its folder exists; the error concerns the opening alone, with
  // the missing program named in the detail.
  EXPECT_EQ(host.reply_line(2),
            host.reply_of(2, "err",
                          error_json("access_denied", "The system opener xdg-open is not installed.",
                                     "The completed output folder could not be opened.")));
  EXPECT_EQ(host.session().finish(), 0);
}

}  // namespace
}  // namespace velloquin::commands
