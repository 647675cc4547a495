/*
 * Checks the sweep that deletes old workspaces, first the age arithmetic and then whole runs over
 * a root filled with dated entries. Each run gets the current time as an argument, so ages are
 * exact and do not depend on how long a test takes. An entry goes only if it is a marked folder,
 * or a link to one, and has reached the maximum age. The last test stops a run halfway to show
 * what a failure leaves in place.
 */
#include "workspace/stale_sweep.hpp"

#include <limits>
#include <set>

#include "platform/directory_listing.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::workspace {
namespace {

using platform::UnixTime;
using testing::seconds_from;
using testing::set_last_write;

constexpr std::int64_t kDay = 86'400;

// Returns a set because directory_iterator gives entries in no specified order.
std::set<std::string> entries_of(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

TEST(StaleAge, FutureTimesAreAgeZeroAndNanosecondsBorrow) {
  const UnixTime now{1'700'000'000, 100};
  EXPECT_EQ(age_at(now, now), (Age{0, 0}));
  EXPECT_EQ(age_at(now, {now.seconds + 1, 0}), (Age{0, 0}));
  // One nanosecond later within the same second is still the future, so the age is zero and does
  // not wrap.
  EXPECT_EQ(age_at(now, {now.seconds, 101}), (Age{0, 0}));
  EXPECT_EQ(age_at(now, {now.seconds - kDay, 100}), (Age{86'400, 0}));
  // The seconds differ by 86,400 but the nanoseconds by -1, so one second is borrowed: 86,399 s
  // and 999,999,999 ns.
  EXPECT_EQ(age_at(now, {now.seconds - kDay, 101}), (Age{86'399, 999'999'999}));
  EXPECT_EQ(age_at(now, {now.seconds - 1, 999'999'999}), (Age{0, 101}));
  // The widest possible difference is 2^64 - 1 seconds. It fits the unsigned result exactly but
  // would overflow a signed subtraction.
  EXPECT_EQ(
      age_at({std::numeric_limits<std::int64_t>::max(), 0}, {std::numeric_limits<std::int64_t>::min(), 0}),
      (Age{std::numeric_limits<std::uint64_t>::max(), 0}));
}

TEST(StaleAge, ThresholdComparesSecondsThenNanoseconds) {
  const UnixTime now{1'700'000'000, 500'000'000};
  // An age equal to the threshold counts as stale, hence GE and not GT.
  EXPECT_GE(age_at(now, {now.seconds - kDay, now.nanoseconds}), kStaleWorkspaceAge);
  // 86,399.9999999 seconds old stays.
  EXPECT_LT(age_at(now, {now.seconds - kDay, now.nanoseconds + 100}), kStaleWorkspaceAge);
  EXPECT_LT((Age{86'399, 999'999'999}), kStaleWorkspaceAge);
  EXPECT_GT((Age{86'400, 1}), kStaleWorkspaceAge);
}

class SweepTest : public WorkspaceTest {
 protected:
  void SetUp() override { fs::create_directories(root()); }

  // Marks a folder of the root and then dates it, since filling a folder touches its time.
  fs::path dated_workspace(const std::string& name, UnixTime time) {
    const fs::path path = marked_folder(root() / name);
    set_last_write(path, time);
    return path;
  }

  // Read once for each test and used both to date the entries and to run the sweep, so an entry
  // dated a day back is exactly a day old.
  UnixTime now_ = platform::system_now();
};

TEST_F(SweepTest, RemovesExactlyTheStaleMarkedEntries) {
  // Of these four, the first two must go. The future one has age zero.
  dated_workspace("stale", seconds_from(now_, -2 * kDay));
  dated_workspace("exactly-a-day", seconds_from(now_, -kDay));
  dated_workspace("fresh", seconds_from(now_, -3600));
  dated_workspace("future", seconds_from(now_, 365 * kDay));

  fs::create_directory(root() / "unmarked");
  set_last_write(root() / "unmarked", seconds_from(now_, -2 * kDay));
  // A folder with the marker's name is not a marker, so this entry stays despite its age.
  fs::create_directories(root() / "marker-is-folder" / ".velloquin-workspace");
  set_last_write(root() / "marker-is-folder", seconds_from(now_, -2 * kDay));
  testing::write_text(root() / "plain-file", "x");
  set_last_write(root() / "plain-file", seconds_from(now_, -2 * kDay));

  // A marker that is a link to a file counts as the marker.
  fs::create_directory(root() / "marker-link");
  testing::write_text(scratch_.path() / "marker-target", "Velloquin managed workspace\n");
  fs::create_symlink(scratch_.path() / "marker-target", root() / "marker-link" / ".velloquin-workspace");
  set_last_write(root() / "marker-link", seconds_from(now_, -2 * kDay));

  // A stale workspace holding a link to the user's own folder: the folder is not entered.
  const fs::path user = scratch_.path() / "user-folder";
  fs::create_directory(user);
  testing::write_text(user / "keep.txt", "mine");
  fs::create_directory(root() / "stale-link-inside");
  fs::create_directory_symlink(user, root() / "stale-link-inside" / "out");
  marked_folder(root() / "stale-link-inside");
  // The date is set last, since adding the link and the marker changes the folder's own time.
  set_last_write(root() / "stale-link-inside", seconds_from(now_, -2 * kDay));

  // Links in the root are folders when their target is a marked folder, and are judged
  // by their own time. Removing one removes the link, never its target.
  const fs::path fresh_target = marked_folder(scratch_.path() / "fresh-target");
  fs::create_directory_symlink(fresh_target, root() / "link-stale");
  set_last_write(root() / "link-stale", seconds_from(now_, -2 * kDay));
  const fs::path stale_target = marked_folder(scratch_.path() / "stale-target");
  // The target is 30 days old but its link is fresh, so link-fresh must stay. With link-stale it
  // is the other way round, and the link goes.
  set_last_write(stale_target, seconds_from(now_, -30 * kDay));
  fs::create_directory_symlink(stale_target, root() / "link-fresh");
  set_last_write(root() / "link-fresh", now_);
  // This link and the next are old enough to go, but neither leads to a folder, so both stay.
  fs::create_directory_symlink(scratch_.path() / "missing", root() / "dangling");
  set_last_write(root() / "dangling", seconds_from(now_, -2 * kDay));
  fs::create_symlink(root() / "plain-file", root() / "link-to-file");
  set_last_write(root() / "link-to-file", seconds_from(now_, -2 * kDay));

  auto removed = cleanup_stale_workspaces(kStaleWorkspaceAge, now_);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  // The five are stale, exactly-a-day, marker-link, stale-link-inside and link-stale.
  EXPECT_EQ(*removed, 5u);
  EXPECT_EQ(entries_of(root()),
            (std::set<std::string>{"fresh", "future", "unmarked", "marker-is-folder", "plain-file",
                                   "link-fresh", "dangling", "link-to-file"}));
  EXPECT_EQ(testing::read_text(user / "keep.txt"), "mine");
  EXPECT_TRUE(fs::exists(fresh_target / ".velloquin-workspace"));
  EXPECT_TRUE(fs::exists(stale_target / ".velloquin-workspace"));
  EXPECT_TRUE(fs::exists(scratch_.path() / "marker-target"));
}

TEST_F(SweepTest, AWorkspaceIsStaleFromExactly86400SecondsOn) {
  // A fixed time with nanoseconds in mid-range lets the cases add one without a carry.
  const UnixTime now{1'700'000'000, 250'000'000};
  dated_workspace("a-second-short", {now.seconds - 86'399, now.nanoseconds});
  // Its age is 86,399 s and 999,999,999 ns. The case needs a file system that keeps nanosecond
  // times, since rounding the time down would make it a full day old.
  dated_workspace("a-nanosecond-short", {now.seconds - 86'400, now.nanoseconds + 1});
  dated_workspace("exactly-a-day", {now.seconds - 86'400, now.nanoseconds});
  dated_workspace("an-hour-ahead", {now.seconds + 3'600, now.nanoseconds});
  auto removed = cleanup_stale_workspaces(kStaleWorkspaceAge, now);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  EXPECT_EQ(*removed, 1u);
  EXPECT_EQ(entries_of(root()),
            (std::set<std::string>{"a-second-short", "a-nanosecond-short", "an-hour-ahead"}));
}

TEST_F(SweepTest, MaximumAgeCarriesWholeSecondsOutOfItsNanoseconds) {
  dated_workspace("ten-minutes", seconds_from(now_, -600));
  // Four seconds carried into the largest possible count would wrap to 3 s, and the ten-minute-old
  // folder would be removed. The expected 0 shows that this does not happen.
  EXPECT_EQ(
      cleanup_stale_workspaces(Age{std::numeric_limits<std::uint64_t>::max(), 4'000'000'000}, now_).value(),
      0u);
  EXPECT_EQ(cleanup_stale_workspaces(Age{1'199, 4'000'000'000}, now_).value(), 0u);  // 1,203 s
  EXPECT_TRUE(fs::exists(root() / "ten-minutes"));
  // 595 s and the 4 carried seconds make 599, just below the folder's age of 600.
  EXPECT_EQ(cleanup_stale_workspaces(Age{595, 4'000'000'000}, now_).value(), 1u);  // 599 s
  EXPECT_FALSE(fs::exists(root() / "ten-minutes"));
}

TEST_F(SweepTest, MissingRootIsRecreatedEmpty) {
  // This also removes the root that SetUp made, so the sweep has to create it again.
  fs::remove_all(cache_home_);
  auto removed = cleanup_stale_workspaces(kStaleWorkspaceAge, now_);
  ASSERT_TRUE(removed.has_value());
  EXPECT_EQ(*removed, 0u);
  EXPECT_TRUE(fs::is_directory(root()));
}

// Clears the immutable attribute again, so that the scratch folder can be removed.
class Immutable {
 public:
  explicit Immutable(fs::path path) : path_(std::move(path)), set_(testing::set_immutable(path_, true)) {}
  Immutable(const Immutable&) = delete;
  Immutable& operator=(const Immutable&) = delete;
  ~Immutable() {
    // Clears the attribute only if this object managed to set it.
    if (set_) testing::set_immutable(path_, false);
  }
  bool set() const { return set_; }

 private:
  // Must stay declared before set_, whose initializer reads path_ after the argument has been
  // moved into it.
  fs::path path_;
  bool set_;
};

TEST_F(SweepTest, FirstFailureEndsTheSweepAndLeavesLaterEntries) {
  for (int i = 0; i < 6; ++i) dated_workspace("w" + std::to_string(i), seconds_from(now_, -2 * kDay));
  // The sweep is expected to visit entries in this listing's order, so the test asks for the order
  // instead of assuming that w0 comes first.
  auto order = platform::list_directory(root());
  ASSERT_TRUE(order.has_value());
  ASSERT_EQ(order->size(), 6u);
  // Root may remove anything except a file marked immutable.
  const fs::path blocked = root() / (*order)[2];
  testing::write_text(blocked / "pinned", "x");
  // Writing the file inside made the folder fresh, so it is dated again; otherwise the sweep would
  // pass over it and never fail.
  set_last_write(blocked, seconds_from(now_, -2 * kDay));
  // Destroyed when the test body ends, before the fixture's own members, so the file can be
  // deleted again by then.
  Immutable pin(blocked / "pinned");
  if (!pin.set()) GTEST_SKIP() << "the immutable attribute is not available here";

  auto removed = cleanup_stale_workspaces(kStaleWorkspaceAge, now_);
  ASSERT_FALSE(removed.has_value());
  expect_error(removed.error(), ErrorCode::access_denied, "A filesystem operation failed.",
               "Operation not permitted (os error 1)");
  // The two entries listed before the blocked one are already gone and are not restored, while
  // those at indexes 3 to 5 are never reached.
  EXPECT_FALSE(fs::exists(root() / (*order)[0]));
  EXPECT_FALSE(fs::exists(root() / (*order)[1]));
  EXPECT_TRUE(fs::exists(blocked / "pinned"));
  for (std::size_t i = 3; i < order->size(); ++i)
    EXPECT_TRUE(fs::exists(root() / (*order)[i])) << (*order)[i];
}

}  // namespace
}  // namespace velloquin::workspace
