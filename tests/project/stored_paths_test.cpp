/*
 * Checks how source paths become the text kept in a project document, and how that text becomes
 * paths again. Each test gets a scratch tree with a project folder, a sibling folder, a folder
 * whose name only begins like the project's, and a link into the project. Storing canonicalises a
 * source and makes it relative if it lies under the document's folder, absolute otherwise;
 * resolving joins the stored text onto a base folder. Later tests chain both steps and check which
 * paths count as missing.
 */
#include "project/stored_paths.hpp"

#include <gtest/gtest.h>

#include "text/lossy_utf8.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;

class StoredPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The scratch path may itself run through a link. Canonicalising it first lets the expected
    // paths below match the canonical ones that storing produces.
    root_ = fs::canonical(scratch_.path());
    game_ = root_ / "Game";
    fs::create_directories(game_ / "clips");
    fs::create_directories(root_ / "Other");
    // Shares its first four letters with "Game", to catch a comparison of folders by text prefix.
    fs::create_directories(root_ / "Gamex");
    testing::write_text(game_ / "clips" / "run.mp4", "v");
    testing::write_text(root_ / "Other" / "walk.mp4", "v");
    testing::write_text(root_ / "Gamex" / "a.mp4", "v");
    // The link sits outside the project folder while its target lies inside.
    fs::create_directory_symlink(game_ / "clips", root_ / "clips-link");
  }

  // The document hero.velloquin is never created; only its folder matters. A failure is returned
  // as "error: ..." text, so that it shows up in the comparison and the empty result is not
  // dereferenced.
  std::string stored(const fs::path& source) {
    auto r = relativize_path(source.native(), document_folder(game_ / "hero.velloquin"));
    return r ? *r : "error: " + r.error().message;
  }

  // Gives back text because fs::path compares component by component and would call "a//b" and
  // "a/b" equal, hiding the differences the rows below look for.
  std::vector<std::string> resolve(const std::vector<std::string>& stored_paths, const fs::path& base) {
    return paths_to_texts(resolve_relative_paths(stored_paths, base));
  }

  testing::ScratchFolder scratch_;
  fs::path root_;
  fs::path game_;
};

TEST_F(StoredPathTest, SourcesInsideTheProjectFolderAreStoredRelative) {
  EXPECT_EQ(stored(game_ / "clips" / "run.mp4"), "clips/run.mp4");
  // The folder itself becomes "." and not an empty text, which relativize_path would refuse as
  // input.
  EXPECT_EQ(stored(game_), ".");
  // Canonicalised first: a link or a detour that ends inside the folder counts.
  EXPECT_EQ(stored(root_ / "clips-link" / "run.mp4"), "clips/run.mp4");
  // The detour leaves for Other and comes back, so its canonical form lies inside Game.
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
  // As text this begins with the project folder, but its ".." leads out again. It must not be
  // stored as "../Nowhere/x.mp4".
  EXPECT_EQ(stored(climbing), climbing.native());
  EXPECT_EQ(stored("/definitely/not/here.mp4"), "/definitely/not/here.mp4");
}

TEST_F(StoredPathTest, BlankOrNulPathsAreRefused) {
  using namespace std::string_literals;
  // The s suffix keeps the length of "/a\0b"; as a plain literal it would end at the NUL. The
  // bytes E2 80 83 are an em space, so blank covers more than ASCII white space.
  for (const std::string& bad : {""s, "   "s, "\t\n"s, "\xE2\x80\x83"s, "/a\0b"s}) {
    auto r = relativize_path(bad, game_);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(r.error(), error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
  }
  // The first path is good and the second blank: one bad entry fails the whole list, and no
  // partial result comes back.
  const std::vector<std::string> paths = {(game_ / "clips" / "run.mp4").native(), "  "};
  auto all = relativize_paths(game_ / "hero.velloquin", paths);
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().code, ErrorCode::invalid_input);
}

TEST_F(StoredPathTest, BytesThatAreNotUtf8BecomeReplacements) {
  testing::write_text(game_ / "clips" / "bad\xFFname.png", "i");
  testing::write_text(root_ / "Other" / "\xC3.png", "i");
  // FF never occurs in UTF-8, and C3 opens a two-byte sequence that the following "." cannot
  // complete. Each turns into U+FFFD, written EF BF BD, in relative and in absolute results alike.
  EXPECT_EQ(stored(game_ / "clips" / "bad\xFFname.png"), "clips/bad\xEF\xBF\xBDname.png");
  EXPECT_EQ(stored(root_ / "Other" / "\xC3.png"),
            text::lossy_path_text(root_ / "Other") + "/\xEF\xBF\xBD.png");
}

TEST_F(StoredPathTest, StoredPathsAreJoinedOntoTheBaseWithoutTheirDotAndEmptyParts) {
  const std::string game = game_.native();
  struct Row {
    std::string stored;
    std::string resolved;
  };
  // No canonicalisation and no ".." removed: the system resolves them when the file is opened.
  // A "." or empty part is dropped, so that the folder stored as "." is the folder again and
  // nothing after "./" or "//" can start at the root.
  const std::vector<Row> rows = {
      {"clips/run.mp4", game + "/clips/run.mp4"},
      {".", game},
      {"./a/./b", game + "/a/b"},
      {"a/../c", game + "/a/../c"},
      {"../Other/walk.mp4", game + "/../Other/walk.mp4"},
      {"a//b/", game + "/a/b"},
      {"a//b", game + "/a/b"},
      {".//x", game + "/x"},
      {"./" + (root_ / "Other" / "walk.mp4").native(), game + (root_ / "Other" / "walk.mp4").native()},
      {".//./x", game + "/x"},
      {".//../x", game + "/../x"},
      {"/abs/p.mp4", "/abs/p.mp4"},
      {"../../../../../../../../../x", game + "/../../../../../../../../../x"},
      // Drive letters name folders here; only "/" begins an absolute path.
      {"C:/a.png", game + "/C:/a.png"},
      {"C:\\a.png", game + "/C:\\a.png"},
      {"./", game},
      {"a/./", game + "/a"},
      {"\\\\server\\share", game + "/\\\\server\\share"},
  };
  // For the row made of "./" and an absolute path, the "." goes and so does the empty part before
  // the next slash. What is left is joined below the project folder and does not replace it.
  for (const Row& row : rows)
    EXPECT_EQ(resolve({row.stored}, game_), std::vector<std::string>{row.resolved}) << row.stored;
  // A relative base stays relative.
  EXPECT_EQ(resolve({"a/b", "../c", ".//d"}, "."), (std::vector<std::string>{"./a/b", "./../c", "./d"}));
}

TEST_F(StoredPathTest, RelativizingThenResolvingNamesTheCanonicalSource) {
  const fs::path document = game_ / "hero.velloquin";
  const std::vector<std::string> sources = {(root_ / "clips-link" / "run.mp4").native(),
                                            (root_ / "Other" / "walk.mp4").native(), game_.native()};
  // The three sources are stored as "clips/run.mp4", as an absolute path and as ".", which covers
  // the different forms a stored path takes.
  auto stored_paths = relativize_paths(document, sources);
  ASSERT_TRUE(stored_paths);
  const auto resolved = resolve_relative_paths(*stored_paths, game_);
  ASSERT_EQ(resolved.size(), 3u);
  // The spelling through the link is not restored; the source comes back under its canonical name.
  EXPECT_EQ(resolved[0], game_ / "clips" / "run.mp4");
  EXPECT_EQ(resolved[1], root_ / "Other" / "walk.mp4");
  EXPECT_EQ(fs::canonical(resolved[2]), game_);
  // Stricter than the line before: "Game/." would canonicalise to the folder too, but does not
  // compare equal to it.
  EXPECT_EQ(resolved[2], game_);
}

TEST_F(StoredPathTest, MissingPathsAreThoseThatNameNoRegularFile) {
  fs::create_symlink(game_ / "clips" / "run.mp4", game_ / "run-link.mp4");
  // The target is never created, so following this link finds nothing.
  fs::create_symlink(game_ / "nowhere.mp4", game_ / "dangling.mp4");
  const std::vector<std::string> paths = {(game_ / "clips" / "run.mp4").native(),
                                          (game_ / "gone.mp4").native(),
                                          (game_ / "run-link.mp4").native(),
                                          (game_ / "dangling.mp4").native(),
                                          game_.native(),
                                          std::string("/a\0b", 4)};
  // Links are followed, so paths[2] counts as present through its target. The dangling link, the
  // folder and the path with a NUL are missing, and the result keeps the order of the input.
  EXPECT_EQ(collect_missing_paths(paths), (std::vector<std::string>{paths[1], paths[3], paths[4], paths[5]}));
}

}  // namespace
}  // namespace velloquin::project
