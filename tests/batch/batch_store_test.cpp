/*
 * Checks how a batch of jobs is saved to a batch file and how its paths are turned back after
 * reading. Paths inside the file's folder are stored relative to it and others as absolute text,
 * so relativize_batch_paths and resolve_batch_paths must be given the same file path to undo each
 * other. A save is refused before any file appears when its timestamps are invalid, two sources of
 * a job would become one text, or something already occupies the target. The tests work on real
 * files, links and pipes in a scratch folder.
 */
#include "batch/batch_store.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/batch_fixtures.hpp"
#include "model/batch/batch_file.hpp"
#include "support/snapshot_fixtures.hpp"
#include "model/time/rfc3339.hpp"
#include "support/scratch_env.hpp"
#include "project/document_stamp.hpp"
#include "project/save_project.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;

using model::BatchJobSnapshot;
using model::BatchSnapshot;

BatchSnapshot batch_of(std::vector<BatchJobSnapshot> jobs, std::string root = "") {
  BatchSnapshot b;
  // Only the jobs and the default output root vary between tests. The root is empty unless a test
  // gives one.
  b.defaults = model::BatchDefaults{std::move(root), "{source}", "2024-05-01", model::CollisionPolicy::fail,
                                    model::FailurePolicy::stop};
  b.jobs = std::move(jobs);
  return b;
}

TEST(BatchTargetPath, TheExtensionIsVelloquinBatch) {
  // Only the last extension counts. It is compared without regard to case and kept as typed when
  // it matches; otherwise it is replaced, or added if there is none. So ".old" is dropped from the
  // last case, and the ending then appears twice.
  const std::pair<const char*, const char*> cases[] = {
      {"/b/plan", "/b/plan.velloquin-batch"},
      {"/b/plan.json", "/b/plan.velloquin-batch"},
      {"/b/plan.VELLOQUIN-BATCH", "/b/plan.VELLOQUIN-BATCH"},
      {"/b/plan.Velloquin-Batch", "/b/plan.Velloquin-Batch"},
      {"/b/plan.velloquin", "/b/plan.velloquin-batch"},
      {"/b/plan.velloquin-batch.old", "/b/plan.velloquin-batch.velloquin-batch"},
  };
  for (const auto& [in, out] : cases)
    EXPECT_EQ(project::document_target_path(in, kBatchExtension), fs::path(out));
}

class BatchStore : public testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Stored paths are compared as exact text with canonical ones, so links in the scratch path
    // must be resolved first or the expected strings would differ.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "b" / "walk");
    // The files only need to exist: their content is three letters, not an image.
    for (const char* name : {"walk/a.png", "walk/b.png"}) testing::write_text(root_ / "b" / name, "png");
    testing::write_text(root_ / "outside.png", "png");
  }

  fs::path root_;
};

TEST_F(BatchStore, PathsInsideTheFolderAreStoredRelativeAndResolvedBack) {
  const fs::path folder = root_ / "b";
  // The sources cover a file inside the folder, one outside it and one that is missing. The
  // missing one still loses the folder prefix, while the outside one stays absolute.
  BatchSnapshot b =
      batch_of({test::listed_job("walk", {(folder / "walk" / "a.png").native(),
                                          (root_ / "outside.png").native(), (folder / "gone.png").native()})},
               (folder / "out").native());
  // Made relative to itself the folder has no parts left, so it needs "." as its text.
  b.jobs[0].outputOverride.outputRoot = folder.native();
  // The copy is converted both ways, and b keeps the original paths to compare with.
  BatchSnapshot stored = b;
  ASSERT_TRUE(relativize_batch_paths(folder / "plan.velloquin-batch", stored).has_value());
  // A source that does not exist cannot be canonicalised, so it is stored as given.
  EXPECT_EQ(stored.jobs[0].snapshot.source.paths,
            (std::vector<std::string>{"walk/a.png", (root_ / "outside.png").native(), "gone.png"}));
  EXPECT_EQ(stored.jobs[0].outputOverride.outputRoot, ".");
  EXPECT_EQ(stored.defaults.outputRoot, "out");

  resolve_batch_paths(folder / "plan.velloquin-batch", stored);
  EXPECT_EQ(stored.jobs[0].snapshot.source.paths, b.jobs[0].snapshot.source.paths);
  EXPECT_EQ(stored.defaults.outputRoot, (folder / "out").native());
  // Stored as ".", read back as the folder itself.
  EXPECT_EQ(stored.jobs[0].outputOverride.outputRoot, folder.native());
}

TEST_F(BatchStore, AnEmptyDefaultRootStaysEmptyAndABlankOneIsRefused) {
  BatchSnapshot b = batch_of({test::listed_job("walk", {(root_ / "outside.png").native()})});
  // Empty has to survive both directions. If it were treated as a path, a batch without a default
  // root would gain the folder as its root just by being saved and loaded.
  ASSERT_TRUE(relativize_batch_paths(root_ / "b" / "plan.velloquin-batch", b).has_value());
  EXPECT_EQ(b.defaults.outputRoot, "");
  resolve_batch_paths(root_ / "b" / "plan.velloquin-batch", b);
  EXPECT_EQ(b.defaults.outputRoot, "");
  // Blanks are not taken for empty: they are an invalid path.
  b.defaults.outputRoot = "  ";
  EXPECT_EQ(relativize_batch_paths(root_ / "b" / "plan.velloquin-batch", b).error(),
            error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
}

TEST_F(BatchStore, ANameThatWouldReadBackAsTraversalIsStoredAbsolute) {
  const fs::path folder = root_ / "b";
  std::vector<std::string> sources;
  // On POSIX systems backslash and colon are ordinary characters in a file name. As relative text
  // these names would look like a rooted path, a drive and a step to the parent folder, so they
  // keep their absolute form.
  for (const char* name : {"\\lead.png", "C:drive.png", "x..\\..\\y.png"}) {
    testing::write_text(folder / name, "png");
    sources.push_back((folder / name).native());
  }
  BatchSnapshot b = batch_of({test::listed_job("walk", sources)});
  ASSERT_TRUE(relativize_batch_paths(folder / "plan.velloquin-batch", b).has_value());
  EXPECT_EQ(b.jobs[0].snapshot.source.paths, sources);
  // Encoding and decoding shows that the reader accepts the stored texts, not merely that they
  // were left unchanged.
  auto text =
      model::encode_batch_file(model::new_batch_document(b, "2024-01-01T00:00:00Z", "2024-01-01T00:00:00Z"));
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(model::decode_batch_file(*text).has_value());
}

TEST_F(BatchStore, MissingSourcesAreListedPerJobInOrder) {
  const fs::path folder = root_ / "b";
  const std::vector<BatchJobSnapshot> jobs = {
      test::listed_job("first", {(folder / "walk" / "a.png").native()}),
      test::listed_job("second", {(folder / "x.png").native(), (folder / "walk" / "b.png").native(),
                                  (folder / "walk").native()}),
      test::listed_job("third", {(folder / "y.png").native()}),
  };
  // A job with nothing missing gets no entry, so "first" is absent. In "second" the existing b.png
  // is skipped, while the folder "walk" is listed because it exists but is not a file.
  EXPECT_EQ(collect_missing_paths_by_job(jobs),
            (model::MissingPathsByJob{{{"second", {(folder / "x.png").native(), (folder / "walk").native()}},
                                       {"third", {(folder / "y.png").native()}}}}));
}

TEST_F(BatchStore, LoadRefusesWhatIsNoBatchFileWithoutWaiting) {
  const fs::path fifo = root_ / "pipe.velloquin-batch";
  // Opening a pipe for reading normally blocks until a writer comes, and none does here. A load
  // that simply opened the path would hang the test.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto piped = load_batch_body(fifo.native());
  ASSERT_FALSE(piped.has_value());
  EXPECT_EQ(piped.error().message, "A filesystem operation failed.");
  auto folder = load_batch_body((root_ / "b").native());
  ASSERT_FALSE(folder.has_value());
  EXPECT_EQ(folder.error().message, "A filesystem operation failed.");
  // A missing file has its own code and message, with the system's text as detail, unlike the
  // general failure for a pipe or a folder.
  auto missing = load_batch_body((root_ / "none.velloquin-batch").native());
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, ErrorCode::not_found);
  EXPECT_EQ(missing.error().message, "The batch file could not be opened.");
  EXPECT_EQ(missing.error().detail, "No such file or directory (os error 2)");
  EXPECT_EQ(load_batch_body(" ").error(),
            error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
}

TEST_F(BatchStore, SaveRefusesBeforeWritingAndReCodesAWriteFailure) {
  model::SaveBatchRequest request;
  request.snapshot = batch_of({test::listed_job("walk", {(root_ / "outside.png").native()})});
  request.path = (root_ / "b" / "plan").native();
  request.createdAt = "yesterday";
  EXPECT_EQ(save_batch_body(request).error(),
            error::new_app_error(ErrorCode::batch_malformed, "The batch version or timestamps are invalid."));
  // The request gave no extension, so the check looks for the name that the save would have
  // written.
  EXPECT_FALSE(fs::exists(root_ / "b" / "plan.velloquin-batch"));

  request.createdAt = "2024-01-01T10:00:00.5+02:00";
  // The parent of this target is a regular file, so no directory can be made there. The error
  // keeps its message and detail from the project code, and only its code becomes the batch one.
  request.path = (root_ / "outside.png" / "plan").native();
  auto blocked = save_batch_body(request);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().code, ErrorCode::batch_write_failed);
  EXPECT_EQ(blocked.error().message, "The project directory could not be created.");
  EXPECT_TRUE(blocked.error().detail.has_value());

  request.path = (root_ / "b" / "plan").native();
  auto saved = save_batch_body(request);
  ASSERT_TRUE(saved.has_value()) << saved.error().message;
  // The creation time comes back exactly as sent, with its fraction and offset, rather than
  // converted to UTC.
  EXPECT_EQ(saved->createdAt, "2024-01-01T10:00:00.5+02:00");
  EXPECT_TRUE(model::time::is_rfc3339_date_time(saved->modifiedAt));
  EXPECT_EQ(saved->batchPath, (root_ / "b" / "plan.velloquin-batch").native());
  // The returned stamp describes the file now on disk, which is what a later save has to name as
  // its expected stamp.
  EXPECT_EQ(saved->stamp, *project::read_document_stamp(root_ / "b" / "plan.velloquin-batch"));
  EXPECT_EQ(saved->snapshot, request.snapshot);
}

// Two sources of a job that differ as sent but name one file are stored as one text; a file
// that holds them twice is one no load accepts, so the save refuses it before writing.
TEST_F(BatchStore, SourcesThatWouldBeStoredAsOneTextAreRefused) {
  const fs::path walk = root_ / "b" / "walk";
  fs::create_symlink(walk / "a.png", walk / "link.png");
  // Each pair differs as text but names one file: the first two would both be stored as
  // "walk/a.png", the third twice as the same absolute path. Comparing the sources as sent would
  // find no duplicate.
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"a link to another source", {(walk / "a.png").native(), (walk / "link.png").native()}},
      {"a dot part", {(walk / "a.png").native(), (root_ / "b" / "." / "walk" / "a.png").native()}},
      {"outside the folder", {(root_ / "outside.png").native(), (root_ / "." / "outside.png").native()}},
  };
  for (const auto& [name, paths] : cases) {
    SCOPED_TRACE(name);
    model::SaveBatchRequest request;
    // The second job is the one whose sources collide: every job is looked at.
    request.snapshot = batch_of({test::listed_job("first", {(walk / "b.png").native()}),
                                 test::listed_job("second", paths)});
    request.path = (root_ / "b" / "plan").native();
    auto saved = save_batch_body(request);
    ASSERT_FALSE(saved.has_value()) << "saved a file that no load accepts";
    // This error keeps its project code, unlike the write failure in the test above.
    EXPECT_EQ(saved.error(), error::new_app_error(ErrorCode::project_malformed,
                                                  "The project source list contains duplicate paths."));
    EXPECT_FALSE(fs::exists(root_ / "b" / "plan.velloquin-batch"));
  }
}

TEST_F(BatchStore, TheGuardCountsAFolderAsSomethingThere) {
  fs::create_directories(root_ / "b" / "taken.velloquin-batch");
  model::SaveBatchRequest request;
  request.snapshot = batch_of({test::listed_job("walk", {(root_ / "outside.png").native()})});
  request.path = (root_ / "b" / "taken.velloquin-batch").native();
  // Without an expected stamp the save takes the place to be free, so anything found there is a
  // conflict. A check for regular files alone would miss the folder.
  EXPECT_EQ(save_batch_body(request).error(),
            error::new_app_error(ErrorCode::conflict, "A batch already exists at this location."));
  // With a stamp the save expects the file it knew. A folder cannot match it, so the answer is an
  // outside change instead of a conflict.
  request.expectedStamp = model::ProjectStamp{0, 0, "cbf29ce484222325"};
  EXPECT_EQ(
      save_batch_body(request).error(),
      error::new_app_error(ErrorCode::batch_changed_externally, "The batch file changed outside Velloquin."));
}

}  // namespace
}  // namespace velloquin::batch
