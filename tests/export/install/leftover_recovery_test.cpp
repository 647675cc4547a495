#include "export/install/leftover_recovery.hpp"

#include <atomic>
#include <functional>
#include <iostream>
#include <set>
#include <thread>

#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/file_ops_test_support.hpp"
#include "export/install/install_journal.hpp"
#include "export/install/staged_install.hpp"
#include "export/install/staging.hpp"
#include "export/install/staging_owner.hpp"
#include "support/output_trees.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;
using testing::Exchange;
using testing::run_in_child;
using testing::run_killed;
using testing::ScriptedOps;
using velloquin::testing::folder_tree;
using velloquin::testing::output_of;
using velloquin::testing::read_text;
using velloquin::testing::write_text;

const std::vector<std::string> kOutputs{"out.png", "out_frames", "out.json"};

class LeftoverRecoveryTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(dest_); }

  platform::DirectoryHandle folder() const {
    auto opened = platform::DirectoryHandle::open(dest_);
    EXPECT_TRUE(opened);
    return std::move(*opened);
  }
  void recover(const FileOps& ops = default_file_ops()) { recover_install_leftovers(folder(), ops); }

  // The outputs of an earlier export (three frames) in the destination.
  void earlier_outputs() {
    write_text(dest_ / "out.png", "old sheet");
    fs::create_directory(dest_ / "out_frames");
    for (int i = 1; i <= 3; ++i)
      write_text(dest_ / "out_frames" / ("frame_" + std::to_string(i)), "old frame");
    write_text(dest_ / "out.json", "old meta");
  }

  // A new staging folder holding the outputs of an export of two frames, and its artifacts. Its owner's
  // lock ends here (create_staging_directory by path): the install that uses it takes it again.
  std::vector<StagedArtifact> staged_outputs() {
    auto made = create_staging_directory(dest_);
    EXPECT_TRUE(made);
    staging_ = *made;
    write_text(staging_ / "out.png", "new sheet");
    fs::create_directory(staging_ / "out_frames");
    for (int i = 1; i <= 2; ++i)
      write_text(staging_ / "out_frames" / ("frame_" + std::to_string(i)), "new frame");
    write_text(staging_ / "out.json", "new meta");
    return {{staging_ / "out.png", dest_ / "out.png"},
            {staging_ / "out_frames", dest_ / "out_frames"},
            {staging_ / "out.json", dest_ / "out.json"}};
  }

  // An install over the earlier outputs (or into an empty folder), made in a child killed at `kill_at`.
  int killed_install(int kill_at, Exchange exchange, bool over_earlier) {
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    if (over_earlier) earlier_outputs();
    const std::vector<StagedArtifact> artifacts = staged_outputs();
    return run_killed(kill_at, exchange, [&](const FileOps& ops) {
      auto staging = open_staging_directory(staging_);
      ASSERT_TRUE(staging);
      (void)install_staged_outputs(artifacts, *staging, over_earlier, ops);
    });
  }

  // "old" or "new" for each output, as it stands; "missing" where nothing is, and a test failure for
  // anything else.
  std::vector<std::string> states(const Tree& old_outputs, const Tree& new_outputs) const {
    const Tree now = folder_tree(dest_);
    std::vector<std::string> out;
    for (const std::string& name : kOutputs) {
      const Tree current = output_of(now, name);
      if (current.empty()) {
        out.push_back("missing");
      } else if (current == output_of(old_outputs, name)) {
        out.push_back("old");
      } else if (current == output_of(new_outputs, name)) {
        out.push_back("new");
      } else {
        ADD_FAILURE() << name << " is torn";
        out.push_back("torn");
      }
    }
    return out;
  }

  // The folder's entries besides the outputs.
  std::set<std::string> extras() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dest_)) {
      const std::string name = entry.path().filename().string();
      if (std::find(kOutputs.begin(), kOutputs.end(), name) == kOutputs.end()) out.insert(name);
    }
    return out;
  }

  std::set<std::string> names() const {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(dest_)) out.insert(entry.path().filename().string());
    return out;
  }

  velloquin::testing::ScratchFolder scratch_;
  fs::path dest_ = scratch_.path() / "dest";
  fs::path staging_;
};

// The old set and the new one, as a whole install leaves each.
struct Sets {
  Tree old_outputs;
  Tree new_outputs;
};

// An install killed before each of its file operations in turn (renames, exchanges, removals, flushes of
// a folder), with and without exchange, over earlier outputs and into an empty folder: after the kill
// each output is whole, old or new (and, with exchange, never missing); after the recovery the next
// install makes, the set is all old or all new, and nothing of the install is left.
TEST_F(LeftoverRecoveryTest, AnInstallKilledAtAnyStepIsPutRightAsAWholeByTheNextOne) {
  int points = 0;
  for (const Exchange exchange : {Exchange::supported, Exchange::refused}) {
    for (const bool over_earlier : {true, false}) {
      // Where nothing is replaced nothing is exchanged: the two ways are one.
      if (!over_earlier && exchange == Exchange::refused) continue;
      SCOPED_TRACE(::testing::Message()
                   << (exchange == Exchange::supported ? "exchange" : "two passes") << ", "
                   << (over_earlier ? "over earlier outputs" : "into an empty folder"));
      Sets sets;
      if (over_earlier) {
        earlier_outputs();
        sets.old_outputs = folder_tree(dest_);
      }
      const int steps = killed_install(0, exchange, over_earlier);
      ASSERT_GT(steps, 3);
      sets.new_outputs = folder_tree(dest_);
      ASSERT_TRUE(extras().empty());
      for (int kill_at = 1; kill_at <= steps; ++kill_at) {
        SCOPED_TRACE(::testing::Message() << "killed before step " << kill_at);
        ++points;
        killed_install(kill_at, exchange, over_earlier);
        const std::vector<std::string> after_kill = states(sets.old_outputs, sets.new_outputs);
        for (std::size_t k = 0; k < kOutputs.size(); ++k) {
          if (exchange == Exchange::supported && over_earlier) {
            EXPECT_NE(after_kill[k], "missing") << kOutputs[k];
          }
        }
        recover();
        const std::vector<std::string> after = states(sets.old_outputs, sets.new_outputs);
        const std::string all = over_earlier ? "old" : "missing";
        EXPECT_TRUE(after == std::vector<std::string>(3, all) || after == std::vector<std::string>(3, "new"))
            << after[0] << " " << after[1] << " " << after[2];
        EXPECT_TRUE(extras().empty()) << *extras().begin();
      }
    }
  }
  std::cout << "install kill points: " << points << "\n";
}

// The recovery itself killed before each of its file operations, after an install killed midway: the
// recovery after that one still leaves the set all old or all new, and nothing behind.
TEST_F(LeftoverRecoveryTest, ARecoveryKilledAtAnyStepIsFinishedByTheNextOne) {
  earlier_outputs();
  const Tree old_outputs = folder_tree(dest_);
  ASSERT_GT(killed_install(0, Exchange::supported, true), 6);
  const Tree new_outputs = folder_tree(dest_);
  int points = 0;
  for (const Exchange exchange : {Exchange::supported, Exchange::refused}) {
    // Midway, where each output stands at another stage: with exchange the sheet aside and nothing yet
    // of the others, without it every old output under its backup name and the sheet installed.
    for (const int install_kill : {6}) {
      killed_install(install_kill, exchange, true);
      const int recovery_steps = run_killed(0, exchange, [&](const FileOps& ops) { recover(ops); });
      ASSERT_GT(recovery_steps, 0);
      for (int kill_at = 1; kill_at <= recovery_steps; ++kill_at) {
        SCOPED_TRACE(::testing::Message()
                     << "install killed before " << install_kill << ", recovery before " << kill_at);
        ++points;
        killed_install(install_kill, exchange, true);
        run_killed(kill_at, exchange, [&](const FileOps& ops) { recover(ops); });
        recover();
        const std::vector<std::string> after = states(old_outputs, new_outputs);
        EXPECT_TRUE(after == std::vector<std::string>(3, "old") ||
                    after == std::vector<std::string>(3, "new"));
        EXPECT_TRUE(extras().empty()) << *extras().begin();
      }
    }
  }
  std::cout << "recovery kill points: " << points << "\n";
}

// After a rollback that could not put every old output back and a staging folder that could not be
// removed either, by a process that has ended since, the next install's recovery leaves the backups as
// the rollback's answer named them.
TEST_F(LeftoverRecoveryTest, BackupsARollbackCouldNotPutBackAreNeverRemovedLater) {
  for (const Exchange exchange : {Exchange::supported, Exchange::refused}) {
    SCOPED_TRACE(exchange == Exchange::supported ? "exchange" : "two passes");
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    earlier_outputs();
    // Every rename fails once an old output is under its backup name, and so does every removal.
    const auto backup_in_place = [&] {
      for (const std::string& name : names()) {
        if (name.starts_with(".velloquin-backup-")) return true;
      }
      return false;
    };
    const std::string answer = run_in_child(
        exchange,
        [&](const testing::Call& call) -> std::optional<error::IoError> {
          if ((call.op == testing::Op::rename || call.op == testing::Op::exchange) && backup_in_place()) {
            return error::IoError::from_errno(EPERM);
          }
          if (call.op == testing::Op::remove) return error::IoError::from_errno(EPERM);
          return std::nullopt;
        },
        [&](const FileOps& ops) {
          // The staging folder is the child's too.
          auto installed = install_staged_outputs(staged_outputs(), staging_, true, ops);
          if (installed) return std::string("installed");
          return std::string(error::error_code_name(installed.error().code)) + " " +
                 installed.error().detail.value_or("");
        });
    ASSERT_TRUE(answer.starts_with("RollbackFailed ")) << answer;
    std::set<std::string> kept;
    for (const std::string& name : names()) {
      if (name.starts_with(".velloquin-backup-")) kept.insert(name);
    }
    ASSERT_FALSE(kept.empty());
    for (const std::string& backup : kept) EXPECT_NE(answer.find(backup), std::string::npos) << backup;
    const Tree before = folder_tree(dest_);
    recover();
    const Tree after = folder_tree(dest_);
    for (const std::string& backup : kept)
      EXPECT_EQ(output_of(after, backup), output_of(before, backup)) << backup;
    for (const std::string& name : names()) EXPECT_FALSE(name.starts_with(".velloquin-stage-")) << name;
  }
}

// A two-pass rollback keeps its journal until every backup is back: killed during it, the next install
// finds the journal that says where the outputs are.
TEST_F(LeftoverRecoveryTest, ATwoPassRollbackRemovesItsJournalOnlyOnceEveryBackupIsBack) {
  earlier_outputs();
  const std::vector<StagedArtifact> artifacts = staged_outputs();
  ScriptedOps ops(Exchange::refused);
  int backups_back = 0;
  ops.set_fault([&](const testing::Call& call) -> std::optional<error::IoError> {
    if (call.op == testing::Op::rename && call.from == staging_ / "out.json")
      return error::IoError::from_errno(EIO);
    if (call.op == testing::Op::rename && call.from.filename().string().starts_with(".velloquin-backup-")) {
      ++backups_back;
      EXPECT_TRUE(fs::exists(staging_ / "install-journal")) << "before putting back " << call.from;
    }
    if (call.op == testing::Op::remove && call.from == staging_ / "install-journal") {
      EXPECT_EQ(backups_back, 3);
    }
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, ops.ops());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "The complete export could not be installed.");
  EXPECT_EQ(backups_back, 3);
}

TEST_F(LeftoverRecoveryTest, WhatALiveOrUnknownInstallOwnsIsNeverTouched) {
  // A live install's staging folder, its owner's lock held here, with a journal that names a backup.
  const auto left = [&](const std::function<void(const fs::path&)>& mark) {
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    const fs::path staging = dest_ / ".velloquin-stage-a";
    fs::create_directory(staging);
    write_text(staging / "out.png", "staged");
    write_text(dest_ / ".velloquin-backup-x-0.bak", "old sheet");
    mark(staging);
    return names();
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> mark;
  };
  std::optional<StagingDirectory> live;
  platform::FileLock held;
  const Case cases[] = {
      {"a live owner's",
       [&](const fs::path&) {
         auto folder_handle = folder();
         auto made = create_staging_directory(folder_handle);
         ASSERT_TRUE(made);
         live.emplace(std::move(*made));
       }},
      {"a mark locked by another install that found it",
       [&](const fs::path& staging) {
         write_text(staging / "owner", owner_mark_text());
         auto opened = platform::DirectoryHandle::open(staging);
         ASSERT_TRUE(opened);
         auto locked = platform::FileLock::try_lock_at(*opened, "owner");
         ASSERT_TRUE(locked);
         held = std::move(*locked);
       }},
      {"a mark of an earlier form, made just now",
       [](const fs::path& staging) { write_text(staging / "owner", "boot pid:[1] 12 34\n"); }},
      {"an empty mark, made just now", [](const fs::path& staging) { write_text(staging / "owner", ""); }},
      {"no mark, made just now", [](const fs::path&) {}},
      {"a mark that is a folder, made just now",
       [](const fs::path& staging) { fs::create_directory(staging / "owner"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::set<std::string> before = left(c.mark);
    recover();
    EXPECT_EQ(names(), before);
    EXPECT_EQ(read_text(dest_ / ".velloquin-backup-x-0.bak"), "old sheet");
    live.reset();
    held = platform::FileLock();
  }
}

// An earlier form's mark, or one cut short, or none: the folder counts as abandoned once it has stood
// unchanged for long, and what its journal names is put right.
TEST_F(LeftoverRecoveryTest, AStagingFolderWithoutAReadableMarkIsJudgedByItsAge) {
  for (const std::optional<std::string>& mark : {std::optional<std::string>(), std::optional<std::string>(""),
                                                 std::optional<std::string>("boot ns 1 2\n")}) {
    SCOPED_TRACE(mark ? "\"" + *mark + "\"" : "no mark");
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    const fs::path staging = dest_ / ".velloquin-stage-a";
    fs::create_directory(staging);
    write_text(staging / "out.png", "staged");
    if (mark) write_text(staging / "owner", *mark);
    velloquin::testing::set_last_write(staging, platform::UnixTime{platform::system_now().seconds - 3600, 0});
    recover();
    EXPECT_TRUE(names().empty());
  }
}

// A staging folder whose removal was killed: with only its mark left, or nothing at all, it goes at
// once, and so does the rest once its owner is gone.
TEST_F(LeftoverRecoveryTest, AStagingFolderKilledWhileItWasRemovedGoesAtOnce) {
  for (const bool with_mark : {true, false}) {
    SCOPED_TRACE(with_mark ? "its mark left" : "empty");
    fs::remove_all(dest_);
    fs::create_directories(dest_);
    {
      auto folder_handle = folder();
      auto made = create_staging_directory(folder_handle);
      ASSERT_TRUE(made);
      if (!with_mark) fs::remove(made->path / "owner");
    }
    recover();
    EXPECT_TRUE(names().empty());
  }
}

// Installs into one folder at once each sweep it first: a staging folder that another install of this
// process is making, still empty, is never taken for one whose removal was cut short.
TEST_F(LeftoverRecoveryTest, AStagingFolderBeingMadeIsNeverSweptAway) {
  std::atomic<bool> done{false};
  std::thread sweeper([&] {
    auto folder_handle = platform::DirectoryHandle::open(dest_);
    if (!folder_handle) return;
    while (!done.load()) recover_install_leftovers(*folder_handle);
  });
  auto folder_handle = folder();
  for (int i = 0; i < 400; ++i) {
    auto made = create_staging_directory(folder_handle);
    if (!made) {
      ADD_FAILURE() << "staging folder " << i << ": " << made.error().message << " "
                    << made.error().detail.value_or("");
      break;
    }
    if (!remove_staging_folder(folder_handle, made->name)) {
      ADD_FAILURE() << "staging folder " << i << " could not be removed";
      break;
    }
  }
  done.store(true);
  sweeper.join();
  EXPECT_TRUE(names().empty());
}

// A staging folder is emptied with its mark last, whatever order the folder lists its entries in: a kill
// at any step of the removal leaves the mark beside what is left, or an empty folder, never an unmarked
// folder that would count as live for a while.
TEST_F(LeftoverRecoveryTest, AStagingFolderLosesItsMarkLastWhenItIsRemoved) {
  auto made = create_staging_directory(dest_);
  ASSERT_TRUE(made);
  const std::string mark = read_text(*made / "owner");
  fs::remove(*made / "owner");
  for (const char* name : {"a", "install-journal", "z", "owner.tmp"}) write_text(*made / name, "x");
  fs::create_directory(*made / "folder");
  write_text(*made / "folder" / "inside", "x");
  // Made last, so that a folder listing its entries newest or oldest first names it at an end.
  write_text(*made / "owner", mark);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, made->c_str(), IN_DELETE), 0);
  ASSERT_TRUE(remove_staging_folder(folder(), made->filename()));
  std::vector<std::string> removed;
  alignas(inotify_event) char events[8192];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;) {
    for (char* at = events; at < events + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if ((event->mask & IN_DELETE) != 0 && event->len > 0) removed.emplace_back(event->name);
      at += sizeof(inotify_event) + event->len;
    }
  }
  ::close(watch);
  ASSERT_EQ(removed.size(), 6u);
  EXPECT_EQ(removed.back(), "owner");
  EXPECT_TRUE(names().empty());
}

TEST_F(LeftoverRecoveryTest, AStagingFolderWhoseJournalCannotBeReadIsLeftAlone) {
  const std::vector<StagedArtifact> artifacts = staged_outputs();
  write_text(staging_ / "install-journal", "velloquin-install-journal 1\nartifact 1 2");
  write_text(dest_ / ".velloquin-backup-x-0.bak", "old sheet");
  const std::set<std::string> before = names();
  recover();
  EXPECT_EQ(names(), before);
}

TEST_F(LeftoverRecoveryTest, BackupsNoJournalNamesAndEntriesThatAreNotStagingFoldersStay) {
  write_text(dest_ / ".velloquin-backup-x-0.bak", "someone's backup");
  write_text(dest_ / ".velloquin-stage-file", "a file");
  const fs::path mine = scratch_.path() / "mine";
  fs::create_directories(mine);
  write_text(mine / "owner", owner_mark_text());
  write_text(mine / "out.png", "mine");
  fs::create_directory_symlink(mine, dest_ / ".velloquin-stage-link");
  const std::set<std::string> before = names();
  recover();
  EXPECT_EQ(names(), before);
  EXPECT_TRUE(fs::exists(mine / "out.png"));
}

// The staging folder's mark is in place, complete and locked from its first moment.
TEST_F(LeftoverRecoveryTest, AStagingFolderIsMarkedWholeAndLockedWhileInUse) {
  auto folder_handle = folder();
  auto made = create_staging_directory(folder_handle);
  ASSERT_TRUE(made);
  EXPECT_EQ(read_text(made->path / "owner"), owner_mark_text());
  EXPECT_FALSE(fs::exists(made->path / "owner.tmp"));
  auto opened = platform::DirectoryHandle::open(made->path);
  ASSERT_TRUE(opened);
  auto taken = platform::FileLock::try_lock_at(*opened, "owner");
  ASSERT_FALSE(taken);
  EXPECT_TRUE(platform::lock_held_elsewhere(taken.error()));

  write_text(made->path / "leftover", "x");
  fs::create_directory(made->path / "folder");
  write_text(made->path / "folder" / "inside", "x");
  ASSERT_TRUE(remove_staging_folder(folder_handle, made->name));
  EXPECT_TRUE(names().empty());
}

}  // namespace
}  // namespace velloquin::export_
