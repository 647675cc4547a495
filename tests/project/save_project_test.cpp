/*
 * Checks saving from request to file: the target name gets its extension, the request is checked,
 * source paths are made relative where they lie under the project's folder, and the document is
 * written and entered in the recent list. The result carries a stamp, which the caller hands back
 * with the next save so that a change made in between is noticed. Without a stamp, an existing
 * project file is refused unless overwriting is asked for. The refusal cases check the error, and
 * those aimed at an unused name also check that no file appeared.
 */
#include "project/save_project.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "model/project/project_file.hpp"
#include "support/snapshot_fixtures.hpp"
#include "model/time/rfc3339.hpp"
#include "support/scratch_env.hpp"
#include "project/document_stamp.hpp"
#include "project/recent_projects.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

TEST(ProjectTargetPath, TheExtensionIsVelloquin) {
  // Only the last extension is replaced, so "a.velloquin.bak" becomes "a.velloquin.velloquin", and
  // one that already matches in another case is kept as typed. A leading dot does not start an
  // extension, hence ".hidden.velloquin". A trailing slash is dropped, while "/" and ".." have no
  // file name to extend and stay as they are.
  const std::pair<const char*, const char*> cases[] = {
      {"/p/scene", "/p/scene.velloquin"},
      {"/p/scene.json", "/p/scene.velloquin"},
      {"/p/scene.VELLOQUIN", "/p/scene.VELLOQUIN"},
      {"/p/scene.VelloQuin", "/p/scene.VelloQuin"},
      {"/p/a.velloquin.bak", "/p/a.velloquin.velloquin"},
      {"/p/a.velloquinx", "/p/a.velloquin"},
      {"/p/.hidden", "/p/.hidden.velloquin"},
      {"/p/ends.", "/p/ends.velloquin"},
      {"/p.d/scene", "/p.d/scene.velloquin"},
      {"/p/scene/", "/p/scene.velloquin"},
      {"scene", "scene.velloquin"},
      {"/", "/"},
      {"/p/..", "/p/.."},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(project_target_path(in), fs::path(out)) << in;
}

class SaveProjectTest : public testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Stored and returned paths are compared as text, so links in the temporary folder's own path
    // have to be resolved beforehand.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "art" / "frames");
    // The content is not a real picture; the saves below succeed with it, so saving does not
    // decode the sources.
    testing::write_text(root_ / "art" / "frames" / "a.png", "png");
    testing::write_text(root_ / "elsewhere.png", "png");
  }

  // A request as for a first save: no expected stamp, no creation time and no permission to
  // overwrite. Tests add just the field they are about.
  model::SaveProjectRequest request(const fs::path& path) {
    model::SaveProjectRequest r;
    r.path = path.native();
    r.snapshot = model::test::sample_snapshot();
    r.snapshot.source.paths = {(root_ / "art" / "frames" / "a.png").native()};
    return r;
  }

  fs::path root_;
};

TEST_F(SaveProjectTest, SavesANewProjectWithRelativeSources) {
  model::SaveProjectRequest r = request(root_ / "art" / "hero");
  r.snapshot.source.kind = model::ProjectSourceKind::image_sequence;
  // One source below the project's folder, one outside it and the folder itself. They are stored
  // as "frames/a.png", the unchanged absolute path and ".".
  r.snapshot.source.paths = {(root_ / "art" / "frames" / "a.png").native(), (root_ / "elsewhere.png").native(),
                             (root_ / "art").native()};
  r.snapshot.source.dimensions = {{640, 360}, {640, 360}, {640, 360}};
  auto saved = save_project_body(r);
  ASSERT_TRUE(saved) << saved.error().message;
  const fs::path file = root_ / "art" / "hero.velloquin";
  EXPECT_EQ(saved->projectPath, file.native());
  // The caller gets its own absolute paths back; the relative ones exist only in the file.
  EXPECT_EQ(saved->snapshot, r.snapshot);
  // The returned stamp must describe the file as it now lies on disk, or the next save with it
  // would be refused as an outside change.
  EXPECT_EQ(saved->stamp, *read_document_stamp(file));
  EXPECT_TRUE(model::time::is_rfc3339_date_time(saved->createdAt));
  EXPECT_TRUE(model::time::is_rfc3339_date_time(saved->modifiedAt));
  // Compared as instants, not as text; both may be equal on a first save.
  EXPECT_LE(*model::time::parse_rfc3339(saved->createdAt), *model::time::parse_rfc3339(saved->modifiedAt));

  const std::string text = testing::read_text(file);
  ASSERT_TRUE(text.ends_with("}\n"));
  auto document = model::decode_project_file(text);
  ASSERT_TRUE(document);
  EXPECT_EQ(document->applicationVersion, "0.1.0");
  EXPECT_EQ(document->createdAt, saved->createdAt);
  EXPECT_EQ(document->snapshot.source.paths,
            (std::vector<std::string>{"frames/a.png", (root_ / "elsewhere.png").native(), "."}));
  model::ProjectSnapshot stored = r.snapshot;
  // The paths are expected to differ and were checked above; taking them over lets one comparison
  // cover the remaining fields.
  stored.source.paths = document->snapshot.source.paths;
  EXPECT_EQ(document->snapshot, stored);
  // Decoding and encoding again gives the same bytes, so the file uses the encoder's exact layout,
  // final line break included.
  EXPECT_EQ(*model::encode_project_file(*document), text);

  EXPECT_EQ(read_recent_projects(*recent_projects_path()), std::vector<std::string>{file.native()});

  // Into folders that do not exist yet: they are made, and outside sources stay absolute.
  auto deeper = save_project_body(request(root_ / "brand" / "new" / "hero"));
  ASSERT_TRUE(deeper) << deeper.error().message;
  EXPECT_EQ(deeper->projectPath, (root_ / "brand" / "new" / "hero.velloquin").native());
  EXPECT_EQ(model::decode_project_file(testing::read_text(root_ / "brand" / "new" / "hero.velloquin"))
                ->snapshot.source.paths,
            std::vector<std::string>{(root_ / "art" / "frames" / "a.png").native()});
}

TEST_F(SaveProjectTest, TheStampGuardsAgainstOutsideChanges) {
  const fs::path file = root_ / "hero.velloquin";
  auto first = save_project_body(request(root_ / "hero"));
  ASSERT_TRUE(first) << first.error().message;

  // No stamp: an existing project is not overwritten unless asked.
  auto again = save_project_body(request(file));
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), error::new_app_error(ErrorCode::conflict, "A project already exists at this location."));
  model::SaveProjectRequest forced = request(file);
  forced.overwriteExternal = true;
  auto overwritten = save_project_body(forced);
  ASSERT_TRUE(overwritten);

  // The stamp of the last save passes; an older one does not.
  model::SaveProjectRequest current = request(file);
  current.expectedStamp = overwritten->stamp;
  // A save without a creation time sets a new one, so a caller has to send the old one along to
  // keep it.
  current.createdAt = overwritten->createdAt;
  auto next = save_project_body(current);
  ASSERT_TRUE(next) << next.error().message;
  EXPECT_EQ(next->createdAt, overwritten->createdAt);
  const AppError changed =
      error::new_app_error(ErrorCode::project_changed_externally, "The project file changed outside Velloquin.");
  model::SaveProjectRequest stale = request(file);
  stale.expectedStamp = first->stamp;
  // Forces a difference, so that the result does not depend on how quickly the saves followed each
  // other.
  stale.expectedStamp->modifiedMillis = 1;
  EXPECT_EQ(save_project_body(stale).error(), changed);

  // Touched only: the same bytes with a new last-write time.
  model::SaveProjectRequest touched = request(file);
  touched.expectedStamp = next->stamp;
  // Size and hash still match the expected stamp, so the time alone must be enough for a refusal.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(save_project_body(touched).error(), changed);
  // Deleted, or a folder in its place.
  fs::remove(file);
  // With a stamp given, a vanished file counts as changed; it is not quietly created again as it
  // would be for a request without one.
  EXPECT_EQ(save_project_body(touched).error(), changed);
  fs::create_directory(file);
  // The folder cannot be stamped as a file, and that too is reported as a change.
  EXPECT_EQ(save_project_body(touched).error(), changed);
}

TEST_F(SaveProjectTest, AFolderUnderTheNamePassesTheCheckButNotTheWrite) {
  // No stamp is sent, so the answer differs from the folder case above: there is no project file
  // to conflict with, and the failure comes only when the written file has to take the folder's
  // place.
  fs::create_directory(root_ / "taken.velloquin");
  auto saved = save_project_body(request(root_ / "taken.velloquin"));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().code, ErrorCode::project_write_failed);
  EXPECT_EQ(saved.error().message, "The project could not be saved atomically.");
}

TEST_F(SaveProjectTest, AGivenCreationTimeMustBeOneALoadAccepts) {
  const fs::path file = root_ / "hero.velloquin";
  // A date alone, a word, an empty text and a time without an offset. The empty text counts as a
  // given value, not as "none given", so it is refused and not replaced by the current time.
  for (const char* bad : {"2024-01-01", "yesterday", "", "2024-01-01T10:00:00"}) {
    model::SaveProjectRequest r = request(file);
    r.createdAt = bad;
    auto saved = save_project_body(r);
    ASSERT_FALSE(saved) << bad;
    EXPECT_EQ(saved.error(),
              error::new_app_error(ErrorCode::project_malformed, "The project version or timestamps are invalid."));
    EXPECT_FALSE(fs::exists(file)) << bad;
    // A refused save must not enter the recent list either, or the list would name a project that
    // was never written.
    EXPECT_FALSE(fs::exists(*recent_projects_path()));
  }
  model::SaveProjectRequest r = request(file);
  // A fraction and an offset other than Z are both valid. The text must be kept as given, not
  // converted to UTC, in the result as well as in the file.
  r.createdAt = "2024-01-01T10:00:00.5+02:00";
  auto saved = save_project_body(r);
  ASSERT_TRUE(saved);
  EXPECT_EQ(saved->createdAt, "2024-01-01T10:00:00.5+02:00");
  EXPECT_EQ(model::decode_project_file(testing::read_text(file))->createdAt, "2024-01-01T10:00:00.5+02:00");
}

TEST_F(SaveProjectTest, SourcesThatWouldBeStoredAsOneTextAreRefused) {
  const fs::path frames = root_ / "art" / "frames";
  // The link lies beside its target, so both names are valid sources until links are resolved.
  fs::create_symlink(frames / "a.png", frames / "link.png");
  const fs::path file = root_ / "art" / "hero.velloquin";
  // Each pair differs as text and would pass source_paths_are_unique as given. Made ready for
  // storing, the first three pairs both become "frames/a.png" and the last pair becomes one
  // absolute path, so the duplicate check has to look at the stored form.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"a link to another source", {(frames / "a.png").native(), (frames / "link.png").native()}},
      {"a dot part", {(frames / "a.png").native(), (root_ / "art" / "." / "frames" / "a.png").native()}},
      {"a parent part", {(frames / "a.png").native(), (frames / ".." / "frames" / "a.png").native()}},
      {"outside the folder", {(root_ / "elsewhere.png").native(), (root_ / "." / "elsewhere.png").native()}},
  };
  for (const auto& [name, paths] : cases) {
    model::SaveProjectRequest r = request(file);
    r.snapshot.source.kind = model::ProjectSourceKind::image_sequence;
    r.snapshot.source.paths = paths;
    // Two sizes for two paths, so the request is not refused for a wrong count before the
    // duplicates are looked at.
    r.snapshot.source.dimensions = {{640, 360}, {640, 360}};
    auto saved = save_project_body(r);
    ASSERT_FALSE(saved) << name;
    EXPECT_EQ(saved.error(), error::new_app_error(ErrorCode::project_malformed,
                                                  "The project source list contains duplicate paths."))
        << name;
    EXPECT_FALSE(fs::exists(file)) << name;
  }
}

TEST_F(SaveProjectTest, RefusalsBeforeAnythingIsWritten) {
  const fs::path file = root_ / "hero.velloquin";
  struct Case {
    std::string name;
    // Spoils an otherwise valid request, so the expected error belongs to that one change or, in
    // the second case, to the order of two checks.
    std::function<void(model::SaveProjectRequest&)> edit;
    AppError error;
  };
  const Case cases[] = {
      {"blank path", [](model::SaveProjectRequest& r) { r.path = "  "; },
       error::new_app_error(ErrorCode::invalid_input, "A project path is invalid.")},
      {"snapshot first",
       [](model::SaveProjectRequest& r) {
         // Both the path and the frame rate are bad here; the frame rate error shows that the
         // snapshot is checked before the path.
         r.path = "";
         r.snapshot.preview.fps = 0;
       },
       error::new_app_error(ErrorCode::project_malformed, "The project frame rate is invalid.")},
      {"too large",
       [](model::SaveProjectRequest& r) { r.snapshot.source.paths = {"/nowhere/" + std::string(1'100'000, 'x')}; },
       error::new_app_error(ErrorCode::project_too_large, "The project exceeds the 1 MiB safety limit.")},
  };
  for (const Case& c : cases) {
    model::SaveProjectRequest r = request(file);
    c.edit(r);
    auto saved = save_project_body(r);
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error(), c.error) << c.name;
    // The good target name is checked even where the edit changed the path, so a refused request
    // leaves nothing under the name it started with.
    EXPECT_FALSE(fs::exists(file)) << c.name;
  }
}

}  // namespace
}  // namespace velloquin::project
