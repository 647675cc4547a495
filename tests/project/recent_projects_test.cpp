/*
 * Exercises the list of recently used projects, a JSON array of paths in the user's configuration
 * folder. Recording reads the stored list, drops entries with the same key, puts the new path in
 * front and writes ten at most; listing turns the stored paths into entries with a name and a
 * missing flag. A file that cannot be understood counts as an empty list, so damage does not block
 * later records. The last case runs records in parallel, which only works if reading and writing
 * back happen as one step.
 */
#include "project/recent_projects.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"
#include "project/path_rules.hpp"

namespace velloquin::project {
namespace {

namespace fs = std::filesystem;
using List = std::vector<std::string>;

class RecentProjectsTest : public testing::ScratchEnvTest {
 protected:
  // Built by hand from the scratch configuration folder instead of asking recent_projects_path, so
  // that function is checked against an independent value.
  fs::path file() const { return config_home_ / "com.dorva.velloquin.project" / "recent-projects.json"; }

  // Puts raw text in place without going through a record, which is how damaged or overlong lists
  // are made.
  void store(const std::string& text) {
    fs::create_directories(file().parent_path());
    testing::write_text(file(), text);
  }

  // Reduces the listing to its paths for cases where names and missing flags do not matter. The
  // listing must succeed even when the file is unusable.
  List listed_paths() {
    auto listed = list_recent_projects_body();
    EXPECT_TRUE(listed);
    List paths;
    for (const auto& entry : *listed) paths.push_back(entry.path);
    return paths;
  }
};

TEST_F(RecentProjectsTest, TheFileLivesInTheRoamingFolder) {
  EXPECT_EQ(recent_projects_path(), file());
  // With both variables unset there is no folder to derive the path from. Each of the four entry
  // points has to pass that same error on instead of falling back to another place.
  testing::ScopedEnv no_config("XDG_CONFIG_HOME", std::nullopt);
  testing::ScopedEnv no_home("HOME", std::nullopt);
  const AppError unresolved =
      error::new_app_error(ErrorCode::internal, "The Windows configuration directory could not be resolved.");
  EXPECT_EQ(recent_projects_path().error(), unresolved);
  EXPECT_EQ(list_recent_projects_body().error(), unresolved);
  EXPECT_EQ(clear_recent_projects_body().error(), unresolved);
  EXPECT_EQ(record_recent_project("/p/a.velloquin").error(), unresolved);
}

TEST_F(RecentProjectsTest, OneEntryIsWrittenInTheExactLayout) {
  ASSERT_TRUE(record_recent_project("/p/a \"b\"\\c.velloquin"));
  // Compares the bytes: two blanks of indent, escaped quotes and backslash, and no line break at
  // the end.
  EXPECT_EQ(testing::read_text(file()), "[\n  \"/p/a \\\"b\\\"\\\\c.velloquin\"\n]");
}

TEST_F(RecentProjectsTest, NewestFirstUniqueByKeyAtMostTen) {
  // Eleven records, one above the limit: 0 is the oldest and falls out, leaving 10 down to 1.
  for (int i = 0; i < 11; ++i) ASSERT_TRUE(record_recent_project("/p/" + std::to_string(i) + ".velloquin"));
  List expected;
  for (int i = 10; i >= 1; --i) expected.push_back("/p/" + std::to_string(i) + ".velloquin");
  EXPECT_EQ(read_recent_projects(file()), expected);

  // Again, and by another spelling of the same key: moved to the front, holding the new text.
  ASSERT_TRUE(record_recent_project("/p/5.velloquin"));
  // Has the same key as the stored "/p/3.velloquin", so it replaces that entry and the length
  // stays at ten.
  ASSERT_TRUE(record_recent_project("/P/3.VELLOQUIN"));
  const List now = read_recent_projects(file());
  ASSERT_EQ(now.size(), 10u);
  EXPECT_EQ(now[0], "/P/3.VELLOQUIN");
  EXPECT_EQ(now[1], "/p/5.velloquin");
  EXPECT_EQ(std::count(now.begin(), now.end(), "/p/3.velloquin"), 0);
  EXPECT_EQ(std::count(now.begin(), now.end(), "/p/5.velloquin"), 1);
}

TEST_F(RecentProjectsTest, DroppingDuplicatesKeepsTheOrder) {
  List entries = {"/a/X.velloquin", "/b.velloquin", "\\a\\x.velloquin", "/c.velloquin", "/a/x.velloquin"};
  // The three spellings of the path share one key and all go, not just the first found; the other
  // two keep their order.
  drop_recent_project_duplicates(entries, normalized_path_key("/A/x.velloquin"));
  EXPECT_EQ(entries, (List{"/b.velloquin", "/c.velloquin"}));
}

TEST_F(RecentProjectsTest, ListingDescribesEachEntryAndTakesTenAtMost) {
  fs::create_directories(scratch_.path() / "p");
  testing::write_text(scratch_.path() / "p" / "hero.final.velloquin", "{}");
  // A folder with a project's extension: it exists, but must be listed as missing because it is
  // not a file.
  fs::create_directory(scratch_.path() / "p" / "folder.velloquin");
  const std::string here = (scratch_.path() / "p" / "hero.final.velloquin").native();
  const std::string folder = (scratch_.path() / "p" / "folder.velloquin").native();
  std::string text = "[\"" + here + "\",\"" + folder + "\",\"/gone/x.velloquin\",\"/\"";
  // Four entries plus eight make twelve, so the listing has two to cut off.
  for (int i = 0; i < 8; ++i) text += ",\"/q/" + std::to_string(i) + ".velloquin\"";
  store(text + "]");
  auto listed = list_recent_projects_body();
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 10u);
  // The name is the file name without its last extension, so "hero.final" keeps its inner dot. "/"
  // has no file name and gets "Project" instead.
  EXPECT_EQ((*listed)[0], (model::RecentProject{here, "hero.final", false}));
  EXPECT_EQ((*listed)[1], (model::RecentProject{folder, "folder", true}));
  EXPECT_EQ((*listed)[2], (model::RecentProject{"/gone/x.velloquin", "x", true}));
  EXPECT_EQ((*listed)[3], (model::RecentProject{"/", "Project", true}));
  // Index 9 is the sixth of the /q/ entries, after the four others: 4 + 5 = 9.
  EXPECT_EQ((*listed)[9].path, "/q/5.velloquin");

  // The next record writes ten at most.
  ASSERT_TRUE(record_recent_project("/new.velloquin"));
  const List now = read_recent_projects(file());
  ASSERT_EQ(now.size(), 10u);
  EXPECT_EQ(now[0], "/new.velloquin");
  // The new path pushes the rest down by one, so the tenth place now holds /q/4 instead of /q/5.
  EXPECT_EQ(now[9], "/q/4.velloquin");
}

TEST_F(RecentProjectsTest, ADamagedOrStrangeFileReadsAsEmptyAndIsReplaced) {
  // Covers JSON of the wrong shape, an array with one entry that is not a string, text after the
  // array, and a long run of blanks. One bad entry discards the whole list; "a" is not rescued.
  for (const std::string& text : {std::string("{}"), std::string("5"), std::string("[\"a\", 5]"),
                                  std::string("not json"), std::string("[\"a\"]]"), std::string(2'000'000, ' ')}) {
    store(text);
    EXPECT_EQ(listed_paths(), List{}) << text.substr(0, 20);
    ASSERT_TRUE(record_recent_project("/p/a.velloquin"));
    // Exactly one entry: nothing from the damaged text is carried into the new file.
    EXPECT_EQ(read_recent_projects(file()), List{"/p/a.velloquin"});
  }
  // A FIFO there is not waited on, and a folder is not read.
  fs::remove(file());
  ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
  EXPECT_EQ(listed_paths(), List{});
  fs::remove(file());
  fs::create_directory(file());
  EXPECT_EQ(listed_paths(), List{});
  // Reading may treat the folder as an empty list, but a file cannot be put in its place, so the
  // record has to report failure.
  EXPECT_FALSE(record_recent_project("/p/a.velloquin"));
}

TEST_F(RecentProjectsTest, ClearDeletesTheFileAndKeepsTheFolder) {
  // Nothing has been stored yet; clearing an absent list is a success, and so is clearing twice.
  EXPECT_TRUE(clear_recent_projects_body());
  ASSERT_TRUE(record_recent_project("/p/a.velloquin"));
  EXPECT_TRUE(clear_recent_projects_body());
  EXPECT_FALSE(fs::exists(file()));
  EXPECT_TRUE(fs::is_directory(file().parent_path()));
  EXPECT_EQ(listed_paths(), List{});
  EXPECT_TRUE(clear_recent_projects_body());

  // A folder in the file's place is not removed. Clear reports it instead of claiming the list is
  // gone.
  fs::create_directory(file());
  auto refused = clear_recent_projects_body();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "A filesystem operation failed.");
  EXPECT_TRUE(refused.error().detail.has_value());
}

TEST_F(RecentProjectsTest, RecordsAtTheSameTimeLoseNoEntry) {
  // Must stay at ten or below, or the length limit would drop entries and look like a lost update.
  constexpr int kThreads = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([i] { (void)record_recent_project("/p/" + std::to_string(i) + ".velloquin"); });
  }
  for (auto& thread : threads) thread.join();
  List stored = read_recent_projects(file());
  // The order depends on which thread came first, so only the set of entries is compared. Sorting
  // as text fits the expected list because the numbers have one digit.
  std::sort(stored.begin(), stored.end());
  List expected;
  for (int i = 0; i < kThreads; ++i) expected.push_back("/p/" + std::to_string(i) + ".velloquin");
  EXPECT_EQ(stored, expected);
}

}  // namespace
}  // namespace velloquin::project
