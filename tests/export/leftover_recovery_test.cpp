/*
 * Checks how an export folder is put right after an install was killed part way. A journalled
 * backup goes back or is removed, and the staging folder disappears, once its owner has ended or
 * an unmarked folder has aged. Tests build the leftovers by hand with left_staging, add a backup
 * or finished file to dest_, run recover and compare names() with what should remain. Owner marks
 * derive from the test process itself, so no second process is needed. The last two tests cover
 * the journal format and the recovery that create_staging_directory sets off.
 */
#include "export/leftover_recovery.hpp"

#include <gtest/gtest.h>

#include "export/install_journal.hpp"
#include "export/staging.hpp"
#include "export/staging_owner.hpp"
#include "platform/process_identity.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using velloquin::testing::read_text;
using velloquin::testing::write_text;

// Used both in the journal line and as the file on disk, because recovery pairs the two by this
// name. It has to keep a form the journal accepts: the round-trip test shows "not-a-backup" being
// dropped.
constexpr const char* kBackup = ".velloquin-backup-00000000-0000-4000-8000-000000000000-0.bak";

class LeftoverRecoveryTest : public ::testing::Test {
 protected:
  // A staging folder as an install of a process in the given state left it: its owner mark, and a
  // journal naming kBackup as the backup of out.png.
  fs::path left_staging(const std::string& name, std::optional<std::string> owner, bool journal = true) {
    const fs::path staging = dest_ / name;
    // Creates dest_ as well, so tests write straight into dest_ only after this call or after
    // creating it themselves.
    fs::create_directories(staging);
    write_text(staging / "out.png", "staged");
    if (owner) write_text(staging / kStagingOwnerFileName, *owner);
    // One journal line is the backup's name, a slash, the destination's name and a newline.
    if (journal) write_text(staging / kInstallJournalFileName, std::string(kBackup) + "/out.png\n");
    return staging;
  }

  static std::string ended_owner() {
    auto me = platform::current_process_identity();
    EXPECT_TRUE(me.has_value());
    me->start_ticks += 1;  // the pid is now some other process's: its writer has ended
    return me->text() + "\n";
  }
  static std::string live_owner() { return platform::current_process_identity()->text() + "\n"; }

  // dest_ must exist by now. A failed ASSERT_TRUE leaves only this helper, so the calling test
  // still goes on to its own checks.
  void recover() {
    auto folder = platform::DirectoryHandle::open(dest_);
    ASSERT_TRUE(folder);
    recover_install_leftovers(*folder);
  }

  // Lists the top level only: a staging folder counts as one name, whatever it holds.
  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dest_)) out.insert(entry.path().filename().string());
    return out;
  }

  // Must stay declared before dest_, whose initializer reads its path.
  velloquin::testing::ScratchFolder scratch_;
  fs::path dest_ = scratch_.path() / "dest";
};

// The state after the old file was moved aside and before the new one arrived: nothing stands at
// out.png, so the backup goes back there. The "staged" content is dropped with its folder.
TEST_F(LeftoverRecoveryTest, ABackupWhoseDestinationIsMissingIsRestored) {
  left_staging(".velloquin-stage-a", ended_owner());
  write_text(dest_ / kBackup, "old sheet");
  recover();
  EXPECT_EQ(names(), std::set<std::string>{"out.png"});
  EXPECT_EQ(read_text(dest_ / "out.png"), "old sheet");
}

// Here the new file did arrive, so the backup is out of date and must not overwrite it.
TEST_F(LeftoverRecoveryTest, ABackupWhoseDestinationIsThereIsRemoved) {
  left_staging(".velloquin-stage-a", ended_owner());
  write_text(dest_ / kBackup, "old sheet");
  write_text(dest_ / "out.png", "new sheet");
  recover();
  EXPECT_EQ(names(), std::set<std::string>{"out.png"});
  EXPECT_EQ(read_text(dest_ / "out.png"), "new sheet");
}

TEST_F(LeftoverRecoveryTest, WhatALiveOrUnknownInstallOwnsIsNeverTouched) {
  struct Case {
    const char* what;
    std::optional<std::string> owner;
  };
  auto other_namespace = platform::current_process_identity();
  // Start ticks still match this process, but a process of another pid namespace can't be judged
  // from here, so it counts as possibly alive.
  other_namespace->pid_namespace = "pid:[1]";
  const Case cases[] = {
      {"a live owner", live_owner()},
      {"an owner of another pid namespace", other_namespace->text()},
      {"a mark that cannot be read", std::string("garbage")},
      {"no mark, but made just now", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an empty destination, or a backup restored in one would hide a fault
    // in the next.
    fs::remove_all(dest_);
    left_staging(".velloquin-stage-a", c.owner);
    write_text(dest_ / kBackup, "old sheet");
    const std::set<std::string> before = names();
    recover();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_text(dest_ / kBackup), "old sheet");
  }
}

// Killed while it checked whether the file system exchanges (its mark and its journal swapped for
// a moment), an install leaves its mark under the journal's name, and a journal of any length under
// the mark's: its owner is still told.
TEST_F(LeftoverRecoveryTest, AMarkLeftUnderTheJournalsNameStillTellsItsOwner) {
  // Each long line is 60 + 1 + 200 + 1 = 262 bytes, so five make a 1,310-byte file where a short
  // owner mark is expected; the other journal has 69 bytes.
  const std::string long_journal = std::string(kBackup) + "/" + std::string(200, 'n') + "\n";
  for (const bool ended : {true, false}) {
    for (const std::string& journal : {std::string(kBackup) + "/out.png\n", long_journal + long_journal + long_journal +
                                                                                long_journal + long_journal}) {
      SCOPED_TRACE(::testing::Message() << (ended ? "ended" : "live") << " owner, journal of " << journal.size());
      fs::remove_all(dest_);
      // The journal text goes in as the owner mark, and the next line writes the mark under the
      // journal's name, which gives the swapped state.
      const fs::path staging = left_staging(".velloquin-stage-a", journal, false);
      write_text(staging / kInstallJournalFileName, ended ? ended_owner() : live_owner());
      write_text(dest_ / "out.png", "old sheet");
      recover();
      if (ended) {
        EXPECT_EQ(names(), std::set<std::string>{"out.png"});
      } else {
        EXPECT_EQ(names(), (std::set<std::string>{"out.png", ".velloquin-stage-a"}));
      }
      EXPECT_EQ(read_text(dest_ / "out.png"), "old sheet");
    }
  }
}

TEST_F(LeftoverRecoveryTest, AnUnmarkedStagingFolderLongUnchangedIsAbandoned) {
  const fs::path staging = left_staging(".velloquin-stage-a", std::nullopt, false);
  // Set last, since creating files in the folder renews its modification time. An hour back is
  // enough to count as abandoned; the unmarked folder made just now, in the test above, is kept.
  velloquin::testing::set_last_write(staging, platform::UnixTime{platform::system_now().seconds - 3600, 0});
  recover();
  EXPECT_TRUE(names().empty());
}

TEST_F(LeftoverRecoveryTest, BackupsNoEndedJournalNamesAndEntriesThatAreNotStagingFoldersStay) {
  fs::create_directories(dest_);
  write_text(dest_ / kBackup, "someone's backup");
  write_text(dest_ / ".velloquin-stage-file", "a file");
  const fs::path mine = scratch_.path() / "mine";
  // Resolves to scratch/mine, outside dest_. Its journal names kBackup and its owner has ended, so
  // following the link below would restore the backup as out.png and change names().
  left_staging("../mine", ended_owner());
  fs::create_directory_symlink(mine, dest_ / ".velloquin-stage-link");
  const std::set<std::string> before = names();
  recover();
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(fs::exists(mine / "out.png"));
}

TEST_F(LeftoverRecoveryTest, AJournalRoundTripsAndSkipsWhatItCannotHold) {
  fs::create_directories(dest_);
  auto folder = platform::DirectoryHandle::open(dest_);
  ASSERT_TRUE(folder);
  // Only the first entry survives: a newline would end the journal line early, and the third name
  // isn't a backup's. Writing still succeeds, as unusable entries are skipped and not treated as
  // errors.
  const std::vector<JournalEntry> entries{{kBackup, "out.png"}, {kBackup, "a\nb"}, {"not-a-backup", "x"}};
  ASSERT_TRUE(write_install_journal(*folder, entries));
  EXPECT_EQ(read_install_journal(*folder), (std::vector<JournalEntry>{{kBackup, "out.png"}}));
  // A line cut short by a kill is not acted on.
  write_text(dest_ / kInstallJournalFileName, std::string(kBackup) + "/out.png\n" + kBackup + "/out.j");
  EXPECT_EQ(read_install_journal(*folder), (std::vector<JournalEntry>{{kBackup, "out.png"}}));
}

TEST_F(LeftoverRecoveryTest, TheNextStagingFolderPutsRightWhatAKilledInstallLeft) {
  left_staging(".velloquin-stage-a", ended_owner());
  write_text(dest_ / kBackup, "old sheet");
  // No recover() call here: creating the next staging folder must itself clear the old one and
  // restore the backup.
  auto staging = create_staging_directory(dest_);
  ASSERT_TRUE(staging) << staging.error().message;
  EXPECT_EQ(names(), (std::set<std::string>{"out.png", staging->filename().string()}));
  EXPECT_EQ(read_text(dest_ / "out.png"), "old sheet");
  // The new one is marked as this process's.
  EXPECT_EQ(read_text(*staging / kStagingOwnerFileName), live_owner());
}

}  // namespace
}  // namespace velloquin::export_
