#include "model/project/stored_path.hpp"

#include <gtest/gtest.h>

#include "platform/scratch_env.hpp"

namespace velloquin::model::project {
namespace {

namespace fs = std::filesystem;

class StoredPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::canonical(scratch_.path());
    game_ = root_ / "Game";
    fs::create_directories(game_ / "clips");
    fs::create_directories(root_ / "Other");
    fs::create_directories(root_ / "Gamex");
    testing::write_text(game_ / "clips" / "run.mp4", "v");
    testing::write_text(root_ / "Other" / "walk.mp4", "v");
    testing::write_text(root_ / "Gamex" / "a.mp4", "v");
    fs::create_directory_symlink(game_ / "clips", root_ / "clips-link");
  }

  std::string stored(const fs::path& source) {
    auto r = relativize_stored_path(source.native(), document_folder(game_ / "hero.velloquin"));
    return r ? *r : "error: " + r.error().message;
  }

  testing::ScratchFolder scratch_;
  fs::path root_;
  fs::path game_;
};

TEST_F(StoredPathTest, SourcesInsideTheProjectFolderAreStoredRelative) {
  EXPECT_EQ(stored(game_ / "clips" / "run.mp4"), "clips/run.mp4");
  EXPECT_EQ(stored(game_), ".");
  // Canonicalised first: a link or a detour that ends inside the folder counts.
  EXPECT_EQ(stored(root_ / "clips-link" / "run.mp4"), "clips/run.mp4");
  EXPECT_EQ(stored(root_ / "Other" / ".." / "Game" / "clips" / "run.mp4"), "clips/run.mp4");
  // A vanished source inside the folder keeps its place relative to it.
  EXPECT_EQ(stored(game_ / "clips" / "gone.mp4"), "clips/gone.mp4");
}

TEST_F(StoredPathTest, EverythingElseIsStoredAbsolute) {
  EXPECT_EQ(stored(root_ / "Other" / "walk.mp4"), (root_ / "Other" / "walk.mp4").native());
  // Folders are compared by components, not as text.
  EXPECT_EQ(stored(root_ / "Gamex" / "a.mp4"), (root_ / "Gamex" / "a.mp4").native());
  // A path that cannot be canonicalised is kept as given, and may not climb out of the folder.
  const fs::path climbing = game_ / ".." / "Nowhere" / "x.mp4";
  EXPECT_EQ(stored(climbing), climbing.native());
  EXPECT_EQ(stored("/definitely/not/here.mp4"), "/definitely/not/here.mp4");
}

TEST_F(StoredPathTest, BlankOrNulPathsAreRefused) {
  using namespace std::string_literals;
  for (const std::string& bad : {""s, "   "s, "\t\n"s, "\xE2\x80\x83"s, "/a\0b"s}) {
    auto r = relativize_stored_path(bad, game_);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
  }
  auto all = relativize_paths(game_ / "hero.velloquin", {(game_ / "clips" / "run.mp4").native(), "  "});
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().code, ErrorCode::invalid_input);
}

TEST_F(StoredPathTest, BytesThatAreNotUtf8BecomeReplacements) {
  testing::write_text(game_ / "clips" / "bad\xFFname.png", "i");
  testing::write_text(root_ / "Other" / "\xC3.png", "i");
  EXPECT_EQ(stored(game_ / "clips" / "bad\xFFname.png"), "clips/bad\xEF\xBF\xBDname.png");
  EXPECT_EQ(stored(root_ / "Other" / "\xC3.png"), resolved_path_text(root_ / "Other") + "/\xEF\xBF\xBD.png");
}

TEST_F(StoredPathTest, StoredPathsResolveAgainstTheDocumentsFolder) {
  const fs::path document = game_ / "hero.velloquin";
  const std::string game = game_.native();
  const std::vector<std::string> stored_paths = {
      "clips/run.mp4",     ".",     "./a/./b",    "a/../c",
      "../Other/walk.mp4", "a//b/", "/abs/p.mp4", "../../../../../../../../../x"};
  const std::vector<std::string> expected = {
      game + "/clips/run.mp4", game,         game + "/a/b", game + "/c", root_.native() + "/Other/walk.mp4",
      game + "/a/b",           "/abs/p.mp4", "/x"};
  EXPECT_EQ(resolve_stored_paths(stored_paths, document), expected);
  // A document without a folder resolves against ".".
  EXPECT_EQ(resolve_stored_paths({"a/b", "../c"}, "hero.velloquin"),
            (std::vector<std::string>{"a/b", "../c"}));
}

TEST_F(StoredPathTest, RelativizingThenResolvingGivesTheCanonicalSource) {
  const fs::path document = game_ / "hero.velloquin";
  const std::vector<std::string> sources = {(root_ / "clips-link" / "run.mp4").native(),
                                            (root_ / "Other" / "walk.mp4").native(), game_.native()};
  auto stored_paths = relativize_paths(document, sources);
  ASSERT_TRUE(stored_paths);
  EXPECT_EQ(resolve_stored_paths(*stored_paths, document),
            (std::vector<std::string>{(game_ / "clips" / "run.mp4").native(),
                                      (root_ / "Other" / "walk.mp4").native(), game_.native()}));
}

TEST(StoredPath, TraversalIsARelativePathWithAParentComponent) {
  EXPECT_TRUE(is_relative_with_traversal(".."));
  EXPECT_TRUE(is_relative_with_traversal("../out"));
  EXPECT_TRUE(is_relative_with_traversal("out/../../x"));
  EXPECT_TRUE(is_relative_with_traversal("out//..//x"));
  EXPECT_FALSE(is_relative_with_traversal("/srv/../out"));
  EXPECT_FALSE(is_relative_with_traversal("out/..x/a..b/..."));
  EXPECT_FALSE(is_relative_with_traversal(""));
}

TEST(StoredPath, BatchPathsAreJudgedWithBothSeparatorsAndWindowsRoots) {
  for (const char* climbs : {"..\\a.png", "sub\\..\\a.png", "sub/..\\a.png", "\\a.png", "C:a.png", "c:", "..\\"}) {
    EXPECT_TRUE(is_relative_with_traversal(climbs)) << climbs;
  }
  for (const char* stays : {"sub\\.\\a.png", "a.png", "C:\\x\\..\\a.png", "d:/x/../a", "\\\\server\\share\\..\\a",
                            "\\\\?\\C:\\a", "//share/../a", "sub\\..a\\b..", ":a", "1:a"}) {
    EXPECT_FALSE(is_relative_with_traversal(stays)) << stays;
  }
}

}  // namespace
}  // namespace velloquin::model::project
