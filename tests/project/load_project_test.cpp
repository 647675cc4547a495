/*
 * Opens a saved project through load_project_body and checks what comes back: the resolved project
 * path, absolute source paths, the stored times and the imported media. A successful load also
 * enters the project in the recent list, while a refused one must leave that list unwritten. The
 * fixture builds a real folder, a link to it, and a project whose one source is stored relative to
 * the project file.
 */
#include "project/load_project.hpp"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "image_decode/rgba_image.hpp"
#include "image_encode/png_encoder.hpp"
#include "model/project/project_file.hpp"
#include "support/snapshot_fixtures.hpp"
#include "support/scratch_env.hpp"
#include "project/recent_projects.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

class LoadProjectTest : public testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    // Expected paths are compared as text, so the root must itself be free of links; a linked
    // temporary folder would otherwise make the results differ.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "real" / "frames");
    // The picture is 4 by 3 like the size saved in the snapshot below, since a load compares the
    // imported media with it.
    ASSERT_TRUE(image_encode::write_png_file(root_ / "real" / "frames" / "a.png", image_decode::RgbaImage(4, 3)));
    fs::create_directory_symlink(root_ / "real", root_ / "alias");
    model::ProjectSnapshot snapshot = model::test::sample_snapshot();
    snapshot.source = {model::ProjectSourceKind::image_sequence, {"frames/a.png"}, 4, 3, {{4, 3}}};
    testing::write_text(root_ / "real" / "hero.velloquin",
                        *model::encode_project_file(model::new_project_document(
                            snapshot, "2024-01-01T10:00:00Z", "2024-01-02T10:00:00Z")));
  }

  fs::path root_;
};

TEST_F(LoadProjectTest, StoredPathsResolveAgainstTheFilesRealFolder) {
  // Through a link to the folder, and relative to the current folder.
  const fs::path before = fs::current_path();
  // The current folder belongs to the whole process. It is put back before the first assertion, so
  // a failing load cannot leave later tests in the wrong folder.
  fs::current_path(root_ / "alias");
  auto loaded = load_project_body("./hero.velloquin");
  fs::current_path(before);
  ASSERT_TRUE(loaded) << loaded.error().message;
  EXPECT_EQ(loaded->projectPath, (root_ / "real" / "hero.velloquin").native());
  EXPECT_EQ(loaded->snapshot.source.paths, std::vector<std::string>{(root_ / "real" / "frames" / "a.png").native()});
  EXPECT_EQ(loaded->createdAt, "2024-01-01T10:00:00Z");
  EXPECT_EQ(loaded->modifiedAt, "2024-01-02T10:00:00Z");
  ASSERT_TRUE(loaded->imported);
  EXPECT_TRUE(loaded->missingPaths.empty());
  // The list holds the resolved path too, so opening through the link does not add a second
  // spelling of the project.
  EXPECT_EQ(read_recent_projects(*recent_projects_path()),
            std::vector<std::string>{(root_ / "real" / "hero.velloquin").native()});
}

TEST_F(LoadProjectTest, APathThatDoesNotResolveCannotBeOpened) {
  for (const char* path : {"/nonexistent/hero.velloquin", "relative/nothing.velloquin"}) {
    auto loaded = load_project_body(path);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().code, ErrorCode::not_found);
    EXPECT_EQ(loaded.error().message, "The project file could not be opened.");
    EXPECT_EQ(loaded.error().detail, "No such file or directory (os error 2)");
  }
  // The length of 4 keeps the NUL and the byte after it; built from a plain C string, the path
  // would end at "/a".
  auto nul = load_project_body(std::string("/a\0b", 4));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
  // Covers the three refused loads above: none of them may create the recent list.
  EXPECT_FALSE(fs::exists(*recent_projects_path()));
}

}  // namespace
}  // namespace velloquin::project
