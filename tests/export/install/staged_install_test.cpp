/*
 * Drives whole installs of staged export outputs into a scratch destination and checks what stands
 * there afterwards, down to the exact error code, message and detail. A fixture makes a staging
 * folder, fills it with a sheet, a frame folder and a metadata file, and passes file operations
 * through a scripted layer that records calls and lets a test fail one of them or change the disk
 * just before it runs. The first group of tests covers installs that move old outputs aside and
 * then rename the new ones in; a derived fixture covers file systems that can exchange two names
 * in one step. Staging has to be complete before the install is called, because the install
 * consumes or removes the staging folder. The last tests look at how staging folders are named,
 * refused and cleaned up by their owner.
 */
#include "export/install/staged_install.hpp"

#include <map>
#include <new>
#include <set>

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "export/install/staging.hpp"
#include "support/file_ops_test_support.hpp"
#include "support/scratch_env.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::export_ {
namespace {

namespace fs = std::filesystem;
using error::IoError;
using testing::ChildAnswer;
using testing::collect_child_answer;
using testing::Op;
using testing::ScriptedOps;
using velloquin::testing::read_text;
using velloquin::testing::write_text;
using workspace::expect_error;

// Every entry below a folder with its content ("" for folders), links as "-> target"; staging folders
// are left out.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> out;
  // The iterator does not follow links to folders by default, so a linked folder shows up as one
  // entry and its target's contents never enter the map.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = fs::relative(it->path(), root).string();
    if (it->path().filename().string().starts_with(".velloquin-stage-")) {
      // Skipping the entry alone would not be enough: the names inside a staging folder lack the
      // prefix, so without this call the iterator would go down into it and list the staged files
      // as if they were in the destination.
      it.disable_recursion_pending();
      continue;
    }
    // Links are asked about first because is_directory() follows them: a link to a folder would
    // otherwise be recorded as a plain folder, and the tests could not tell the two apart.
    if (it->is_symlink()) {
      out[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      out[name] = "";
    } else {
      out[name] = read_text(it->path());
    }
  }
  return out;
}

// ".velloquin-backup-<uuid>-<k>.bak"
bool is_backup_name(const std::string& name) {
  const std::string prefix = ".velloquin-backup-";
  // The prefix has 18 characters, the UUID 36, and the shortest ending, "-0.bak", 6, so a valid
  // name has at least 60. Checking the length here keeps the substr and index arithmetic below
  // within the string.
  if (!name.starts_with(prefix) || !name.ends_with(".bak") || name.size() < prefix.size() + 36 + 6)
    return false;
  if (!velloquin::testing::looks_like_uuid_v4(name.substr(prefix.size(), 36))) return false;
  // The position starts at 18 + 37 = 55, after the UUID and its dash, and ends before the four
  // characters of ".bak". For a 60-character name the length is 60 - 55 - 4 = 1, which leaves the
  // single digit; a position of 12 would give a length of 2.
  const std::string k = name.substr(prefix.size() + 37, name.size() - prefix.size() - 37 - 4);
  return name[prefix.size() + 36] == '-' && !k.empty() &&
         k.find_first_not_of("0123456789") == std::string::npos;
}

// Gives each test its own destination folder with a fresh staging folder inside it. Tests stage
// their outputs first, then set a fault if they need one, then install; writes made by the helpers
// go straight to the disk and are not among the recorded calls.
class StagedInstallTest : public ::testing::Test {
 protected:
  // Some tests call this a second time, after an install has used up the staging folder or after
  // they have removed the destination. It therefore accepts an existing destination and points
  // staging_ at a new folder.
  void SetUp() override {
    fs::create_directories(dest_);
    auto staging = create_staging_directory(dest_);
    ASSERT_TRUE(staging) << staging.error().message;
    staging_ = *staging;
  }

  // The three outputs of a full export, staged with the given tag in their contents.
  std::vector<StagedArtifact> stage_all(const std::string& tag) {
    // The order of the returned list matters: it fixes the position in each backup name, so the
    // sheet is 0, the frame folder 1 and the metadata 2. Tests that look for "-0.bak" or "-1.bak"
    // depend on it.
    write_text(staging_ / "out.png", "sheet " + tag);
    fs::create_directory(staging_ / "out_frames");
    write_text(staging_ / "out_frames" / "frame_000001.png", "frame " + tag);
    write_text(staging_ / "out.json", "meta " + tag);
    return {{staging_ / "out.png", dest_ / "out.png"},
            {staging_ / "out_frames", dest_ / "out_frames"},
            {staging_ / "out.json", dest_ / "out.json"}};
  }

  // What a previous export left: the same three outputs, the folder with ten frames.
  void previous_export() {
    write_text(dest_ / "out.png", "old sheet");
    fs::create_directory(dest_ / "out_frames");
    // None of these names matches the staged frame_000001.png, so if old and new frames were
    // merged, the leftovers would show in a snapshot.
    for (int i = 1; i <= 10; ++i) write_text(dest_ / "out_frames" / ("old" + std::to_string(i)), "old");
    write_text(dest_ / "out.json", "old meta");
  }

  // Declared before dest_, whose initializer calls scratch_.path(); members are initialized in the
  // order of their declaration.
  velloquin::testing::ScratchFolder scratch_;
  fs::path dest_ = scratch_.path() / "dest";
  fs::path staging_;
  // Installs through this object are expected to take the way without exchange: the tests count
  // plain renames, one to move an old output aside and one to bring the new one in.
  ScriptedOps scripted_;
};

TEST_F(StagedInstallTest, IntoAnEmptyDestinationNoBackupIsMade) {
  auto installed = install_staged_outputs(stage_all("new"), staging_, false, scripted_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(snapshot(dest_), (std::map<std::string, std::string>{{"out.png", "sheet new"},
                                                                 {"out_frames", ""},
                                                                 {"out_frames/frame_000001.png", "frame new"},
                                                                 {"out.json", "meta new"}}));
  // Moving an old output aside would be a rename whose source lies in the destination, so sources
  // that all lie in the staging folder show that no backup was made.
  for (const auto& call : scripted_.calls_of(Op::rename)) EXPECT_EQ(call.from.parent_path(), staging_);
  EXPECT_EQ(scripted_.calls_of(Op::sync_directory).size(), 1u);
}

TEST_F(StagedInstallTest, OverwriteBacksUpUnderOneUuidAndRemovesTheBackups) {
  previous_export();
  auto installed = install_staged_outputs(stage_all("new"), staging_, true, scripted_.ops());
  ASSERT_TRUE(installed) << installed.error().message;

  // The old frame folder is replaced as a whole, never merged.
  EXPECT_EQ(snapshot(dest_), (std::map<std::string, std::string>{{"out.png", "sheet new"},
                                                                 {"out_frames", ""},
                                                                 {"out_frames/frame_000001.png", "frame new"},
                                                                 {"out.json", "meta new"}}));
  const auto renames = scripted_.calls_of(Op::rename);
  // Three renames move the old outputs to backup names, then three bring the staged ones in. The
  // loop below reads only the first three, so it also checks that all backups come before the
  // first new output.
  ASSERT_EQ(renames.size(), 6u);
  std::set<std::string> uuids;
  for (int k = 0; k < 3; ++k) {
    const std::string name = renames[k].to.filename().string();
    ASSERT_TRUE(is_backup_name(name)) << name;
    // The last six characters are the dash, a one-digit position and ".bak", for example "-2.bak"
    // for the metadata.
    EXPECT_EQ(name.substr(name.size() - 6), "-" + std::to_string(k) + ".bak");
    EXPECT_EQ(renames[k].to.parent_path(), dest_);
    // The UUID follows the 18-character prefix. One UUID in the set after three names means that
    // the backups of one install share it.
    uuids.insert(name.substr(18, 36));
  }
  EXPECT_EQ(uuids.size(), 1u);
}

TEST_F(StagedInstallTest, BackupPositionCountsEveryArtifact) {
  // Only the second of the two outputs exists beforehand, so there is one backup rename and two
  // install renames. The backup must still be numbered 1, its place in the artifact list, and not
  // 0 for being the first backup made.
  write_text(dest_ / "out.json", "old meta");
  write_text(staging_ / "out.png", "sheet");
  write_text(staging_ / "out.json", "meta");
  auto installed = install_staged_outputs(
      {{staging_ / "out.png", dest_ / "out.png"}, {staging_ / "out.json", dest_ / "out.json"}}, staging_,
      true, scripted_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  const auto renames = scripted_.calls_of(Op::rename);
  ASSERT_EQ(renames.size(), 3u);
  EXPECT_TRUE(renames[0].to.filename().string().ends_with("-1.bak")) << renames[0].to;
}

TEST_F(StagedInstallTest, ExistingLastDestinationWithoutOverwriteIsAConflictBeforeAnyRename) {
  // The conflict is put on the last output on purpose: an install that checked each destination
  // just before its rename would already have moved the sheet and the frames by then.
  write_text(dest_ / "out.json", "old meta");
  auto installed = install_staged_outputs(stage_all("new"), staging_, false, scripted_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::conflict,
               (dest_ / "out.json").string() + " already exists. Confirm overwrite to continue.",
               std::nullopt);
  EXPECT_TRUE(scripted_.calls_of(Op::rename).empty());
  EXPECT_EQ(snapshot(dest_), (std::map<std::string, std::string>{{"out.json", "old meta"}}));
}

TEST_F(StagedInstallTest, MissingStagedArtifactLeavesTheDestinationUntouched) {
  previous_export();
  auto artifacts = stage_all("new");
  // Removed after the list was built, so the install is still asked for a frame folder that no
  // longer exists. The sheet before it is present, which makes a check that comes too late visible
  // as a changed destination.
  fs::remove_all(staging_ / "out_frames");
  const auto before = snapshot(dest_);
  auto installed = install_staged_outputs(artifacts, staging_, true, scripted_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::export_failed, "A staged export artifact is missing.",
               std::nullopt);
  const auto after = snapshot(dest_);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(StagedInstallTest, FailedSecondInstallRollsBackToThePreviousOutput) {
  previous_export();
  auto artifacts = stage_all("new");
  const auto before = snapshot(dest_);
  // When this rename fails, all three old outputs are under backup names and the new sheet is
  // installed. The rollback has to take the new sheet away and put three backups back; its own
  // renames have other sources and are not hit by the fault.
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    if (call.op == Op::rename && call.from == staging_ / "out_frames") return IoError::from_errno(EIO);
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, scripted_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::export_failed, "The complete export could not be installed.",
               "Input/output error (os error 5)");
  auto after = snapshot(dest_);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(StagedInstallTest, AFolderThatAppearsAfterTheBackupPassIsNotSwallowed) {
  auto artifacts = stage_all("new");
  // The fault is used for its side effect here: it changes the disk right before the rename and
  // returns no error, so the real operation runs. A plain rename() would silently replace an empty
  // folder, which is why the install has to refuse an existing target.
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // Another program creates an empty folder at the frame folder's destination just in time.
    if (call.op == Op::rename && call.from == staging_ / "out_frames")
      fs::create_directory(dest_ / "out_frames");
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, false, scripted_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::export_failed, "The complete export could not be installed.",
               "File exists (os error 17)");
  // The sheet had been installed before the frames failed, so its absence shows the rollback. The
  // other program's folder has to stay, since the install did not make it.
  EXPECT_EQ(snapshot(dest_), (std::map<std::string, std::string>{{"out_frames", ""}}));
}

TEST_F(StagedInstallTest, FailedDestinationFlushRollsBack) {
  auto artifacts = stage_all("new");
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // The fault does not go away after the first hit, so a flush during the rollback would fail as
    // well; the caller still has to get the message of the failed install.
    if (call.op == Op::sync_directory) return IoError::from_errno(EIO);
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, false, scripted_.ops());
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error().message, "The complete export could not be installed.");
  // Unlike snapshot(), is_empty() also sees staging folders, so this one check covers both the
  // rolled-back outputs and the removal of the staging folder.
  EXPECT_TRUE(fs::is_empty(dest_));
}

TEST_F(StagedInstallTest, IncompleteRollbackIsRollbackFailedWithEveryIssue) {
  previous_export();
  auto artifacts = stage_all("new");
  fs::path sheet_backup;
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    if (call.op != Op::rename) return std::nullopt;
    // The backup's name holds a UUID made during the install, so it can only be learned from the
    // call that creates it. The empty() test keeps the first target, should a later rename start
    // from the same path.
    if (call.from == dest_ / "out.png" && sheet_backup.empty()) sheet_backup = call.to;
    // This error starts the rollback. The expected detail carries the original message but not
    // this errno, while the failed restore is reported with its path and its own errno.
    if (call.from == staging_ / "out.json") return IoError::from_errno(ENOSPC);
    // Putting the sheet's backup back fails too.
    if (!sheet_backup.empty() && call.from == sheet_backup) return IoError::from_errno(EACCES);
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, scripted_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::rollback_failed,
               "The export failed and Velloquin could not fully restore the previous output.",
               "original_code=ExportFailed; original=The complete export could not be installed.; recovery=" +
                   sheet_backup.string() + ": Permission denied (os error 13)");
  // Everything else is back; the sheet stays under its backup name.
  EXPECT_EQ(read_text(dest_ / "out.json"), "old meta");
  EXPECT_EQ(read_text(dest_ / "out_frames" / "old1"), "old");
  // The new sheet is taken away even though its backup cannot return, so on this way the name is
  // left empty. The old content can be reached only through the backup path given in the detail.
  EXPECT_FALSE(fs::exists(dest_ / "out.png"));
  EXPECT_EQ(read_text(sheet_backup), "old sheet");
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(StagedInstallTest, BackupThatCannotBeRemovedIsACleanupIssue) {
  previous_export();
  auto artifacts = stage_all("new");
  fs::path json_backup;
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // Until the metadata has been moved aside json_backup is an empty path, which matches no
    // removal, so the next line cannot fire too early.
    if (call.op == Op::rename && call.from == dest_ / "out.json") json_backup = call.to;
    if (call.op == Op::remove && call.from == json_backup) return IoError::from_errno(EBUSY);
    if (call.op == Op::remove && call.from == staging_) return IoError::from_errno(EACCES);
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, scripted_.ops());
  ASSERT_FALSE(installed);
  // Both failures come after the new outputs are in place, so they are reported and nothing is
  // rolled back. The detail joins the issues with "; ", the backup first and the staging folder
  // second.
  expect_error(installed.error(), ErrorCode::transaction_cleanup_failed,
               "The export was installed, but transaction cleanup was incomplete.",
               json_backup.string() + ": Device or resource busy (os error 16); " + staging_.string() +
                   ": Permission denied (os error 13)");
  EXPECT_EQ(read_text(dest_ / "out.json"), "meta new");
  EXPECT_EQ(read_text(json_backup), "old meta");
}

TEST_F(StagedInstallTest, DanglingLinkAtADestinationCountsAsExisting) {
  // A check that follows links, such as fs::exists(), would find nothing here and let the install
  // go ahead; the link itself has to count as the existing entry.
  fs::create_symlink(scratch_.path() / "nowhere", dest_ / "out.json");
  auto refused = install_staged_outputs(stage_all("new"), staging_, false, scripted_.ops());
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, ErrorCode::conflict);

  // The refused install is finished with its staging folder, so a new one is needed. The link is
  // still in the destination, which makes the second install meet the same starting state with
  // overwrite allowed.
  SetUp();
  auto installed = install_staged_outputs(stage_all("new"), staging_, true, scripted_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_text(dest_ / "out.json"), "meta new");
  // The new file takes the place of the link. Writing through it would have created the link's
  // target outside the destination and left the link standing.
  EXPECT_FALSE(fs::is_symlink(dest_ / "out.json"));
  for (const auto& entry : fs::directory_iterator(dest_))
    EXPECT_FALSE(is_backup_name(entry.path().filename()));
}

TEST_F(StagedInstallTest, ReplacedLinkToAUserFolderKeepsThatFoldersContents) {
  const fs::path mine = scratch_.path() / "my-frames";
  fs::create_directory(mine);
  write_text(mine / "precious.png", "keep me");
  // What gets moved aside and later removed is the link. If removing the backup went through the
  // link, the user's own files would be deleted, which the last check would catch.
  fs::create_directory_symlink(mine, dest_ / "out_frames");

  auto installed = install_staged_outputs(stage_all("new"), staging_, true, scripted_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_FALSE(fs::is_symlink(dest_ / "out_frames"));
  EXPECT_EQ(read_text(dest_ / "out_frames" / "frame_000001.png"), "frame new");
  EXPECT_EQ(read_text(mine / "precious.png"), "keep me");
}

TEST_F(StagedInstallTest, AnExceptionMidwayStillRollsBack) {
  previous_export();
  auto artifacts = stage_all("new");
  const auto before = snapshot(dest_);
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // Thrown from inside a file operation, at the point where the backups are made and the sheet
    // is installed, so no error return is involved: the rollback and the removal of the staging
    // folder have to happen while the exception passes through, and it must still reach the
    // caller.
    if (call.op == Op::rename && call.from == staging_ / "out_frames") throw std::bad_alloc();
    return std::nullopt;
  });
  EXPECT_THROW((void)install_staged_outputs(artifacts, staging_, true, scripted_.ops()), std::bad_alloc);
  auto after = snapshot(dest_);
  EXPECT_EQ(after, before);
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(StagedInstallTest, StagingRemovalFailureAfterAFailureCarriesTheOriginal) {
  scripted_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    if (call.op == Op::remove) return IoError::from_errno(EBUSY);
    return std::nullopt;
  });
  // The detail "dropped" is there to be lost: the report keeps the original code and message, but
  // its own detail names the cleanup error and the staging path instead.
  AppError cancelled = app_error_with_detail(ErrorCode::cancelled, "Export was cancelled.", "dropped");
  AppError reported = remove_staging_after_failure(staging_, cancelled, scripted_.ops());
  expect_error(
      reported, ErrorCode::transaction_cleanup_failed,
      "The export failed and its staging directory could not be removed.",
      "original_code=Cancelled; original=Export was cancelled.; cleanup=Device or resource busy (os error "
      "16); staging=" +
          staging_.string());

  // An empty function takes the fault away, so the removal now succeeds and the original error
  // comes back whole, its detail included.
  scripted_.set_fault({});
  EXPECT_EQ(remove_staging_after_failure(staging_, cancelled, scripted_.ops()), cancelled);
  EXPECT_FALSE(fs::exists(staging_));
  // Nothing there: the error comes back unchanged.
  EXPECT_EQ(remove_staging_after_failure(staging_, cancelled, scripted_.ops()), cancelled);
}

// Where the file system can exchange, as almost all can.
class ExchangeInstallTest : public StagedInstallTest {
 protected:
  // The base fixture's scripted_ is still there and takes the other way, so tests of the exchange
  // have to install through this object.
  ScriptedOps exchanging_{testing::Exchange::supported};

  std::vector<std::string> backups_in_destination() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dest_)) {
      if (is_backup_name(entry.path().filename().string())) names.push_back(entry.path().filename().string());
    }
    return names;
  }
};

TEST_F(ExchangeInstallTest, EveryDestinationHoldsTheOldOrTheNewOutputAtEveryStep) {
  previous_export();
  const auto old_outputs = snapshot(dest_);
  auto artifacts = stage_all("new");
  const std::map<std::string, std::string> new_outputs{{"out.png", "sheet new"},
                                                       {"out_frames", ""},
                                                       {"out_frames/frame_000001.png", "frame new"},
                                                       {"out.json", "meta new"}};
  // One output as it stands now: its entries under its own name, or nothing.
  const auto output = [](const std::map<std::string, std::string>& all, const std::string& name) {
    std::map<std::string, std::string> out;
    for (const auto& [path, content] : all) {
      // The slash keeps the match to the output itself and what lies below it. A missing output
      // gives an empty map, which equals neither the old nor the new state, so a name that
      // vanishes for one step fails the test as well.
      if (path == name || path.starts_with(name + "/")) out[path] = content;
    }
    return out;
  };
  int steps = 0;
  std::set<std::string> backups_seen;
  // The function runs before each file operation, so it sees the state that the previous one left.
  // It returns no error, and the install runs through to its end while being watched.
  exchanging_.set_fault([&](const testing::Call&) -> std::optional<IoError> {
    ++steps;
    const auto now = snapshot(dest_);
    for (const std::string name : {"out.png", "out_frames", "out.json"}) {
      const auto current = output(now, name);
      EXPECT_TRUE(current == output(old_outputs, name) || current == output(new_outputs, name))
          << name << " at step " << steps;
    }
    for (const auto& entry : fs::directory_iterator(dest_)) {
      // Collected along the way because the backups are removed before the install returns;
      // afterwards there is nothing left to read the names from.
      if (is_backup_name(entry.path().filename().string()))
        backups_seen.insert(entry.path().filename().string());
    }
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, exchanging_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(snapshot(dest_), new_outputs);
  EXPECT_EQ(exchanging_.calls_of(Op::exchange).size(),
            2u + 3u);  // the check of the file system, then one each
  // The old outputs stood beside their destinations under one UUID, positions 0 to 2, and are gone.
  ASSERT_EQ(backups_seen.size(), 3u);
  std::set<std::string> uuids;
  std::set<std::string> positions;
  for (const std::string& name : backups_seen) {
    uuids.insert(name.substr(18, 36));
    // Character 55 comes right after the prefix (18), the UUID (36) and the dash (1), so what
    // remains is for example "0.bak".
    positions.insert(name.substr(55));
  }
  EXPECT_EQ(uuids.size(), 1u);
  EXPECT_EQ(positions, (std::set<std::string>{"0.bak", "1.bak", "2.bak"}));
  EXPECT_TRUE(backups_in_destination().empty());
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(ExchangeInstallTest, AFailedExchangeIsUndoneByExchangingBack) {
  previous_export();
  auto artifacts = stage_all("new");
  const auto before = snapshot(dest_);
  exchanging_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // In an exchange toward the destination, call.to is the output's own path, so this stops the
    // third output after the sheet and the frames have been swapped. Undoing those two has other
    // targets and goes through.
    if (call.op == Op::exchange && call.to == dest_ / "out.json") return IoError::from_errno(EIO);
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, exchanging_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::export_failed, "The complete export could not be installed.",
               "Input/output error (os error 5)");
  EXPECT_EQ(snapshot(dest_), before);
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(ExchangeInstallTest, AnExchangeBackThatFailsLeavesTheOldOutputUnderItsBackupName) {
  previous_export();
  auto artifacts = stage_all("new");
  fs::path sheet_backup;
  exchanging_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // On this way the old sheet does not go straight from its destination to the backup name: the
    // exchange leaves it at the staged path and a rename then sets it aside. The backup is
    // therefore recognized by its target name, not by its source.
    if (call.op == Op::rename && call.to.filename().string().ends_with("-0.bak")) sheet_backup = call.to;
    if (call.op == Op::exchange && call.to == dest_ / "out.json") return IoError::from_errno(ENOSPC);
    // The way back is an exchange that starts from the backup name. The empty() test keeps this
    // from being considered before the old sheet has been set aside.
    if (call.op == Op::exchange && !sheet_backup.empty() && call.from == sheet_backup) {
      return IoError::from_errno(EACCES);
    }
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, exchanging_.ops());
  ASSERT_FALSE(installed);
  expect_error(installed.error(), ErrorCode::rollback_failed,
               "The export failed and Velloquin could not fully restore the previous output.",
               "original_code=ExportFailed; original=The complete export could not be installed.; recovery=" +
                   sheet_backup.string() + ": Permission denied (os error 13)");
  // The new sheet stays where it was put; the old one keeps its backup name; the rest is as before.
  EXPECT_EQ(read_text(dest_ / "out.png"), "sheet new");
  EXPECT_EQ(read_text(sheet_backup), "old sheet");
  EXPECT_EQ(read_text(dest_ / "out.json"), "old meta");
  EXPECT_EQ(read_text(dest_ / "out_frames" / "old1"), "old");
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(ExchangeInstallTest, AFileThatAppearsAfterTheCheckIsAConflictAndStaysUntouched) {
  for (const auto exchange : {testing::Exchange::supported, testing::Exchange::refused}) {
    SCOPED_TRACE(exchange == testing::Exchange::supported ? "exchange" : "passes");
    // This also deletes the staging folder made for the fixture or left from the last round, so
    // SetUp() has to run again before anything can be staged.
    fs::remove_all(dest_);
    SetUp();
    // A new object for each round picks the way to install and starts without the earlier round's
    // fault or recorded calls.
    ScriptedOps ops(exchange);
    auto artifacts = stage_all("new");
    ops.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
      // Another program writes the metadata's name between the check and the install.
      if (call.op == Op::rename && call.from == staging_ / "out.json")
        write_text(dest_ / "out.json", "theirs");
      return std::nullopt;
    });
    auto installed = install_staged_outputs(artifacts, staging_, false, ops.ops());
    ASSERT_FALSE(installed);
    expect_error(installed.error(), ErrorCode::conflict,
                 (dest_ / "out.json").string() + " already exists. Confirm overwrite to continue.",
                 std::nullopt);
    // The sheet and the frames were in place before the metadata was refused, so this also shows
    // that they were taken out again.
    EXPECT_EQ(snapshot(dest_), (std::map<std::string, std::string>{{"out.json", "theirs"}}));
    EXPECT_FALSE(fs::exists(staging_));
  }
}

TEST_F(ExchangeInstallTest, WithOverwriteAnOutputThatAppearsAfterTheCheckIsReplaced) {
  auto artifacts = stage_all("new");
  exchanging_.set_fault([&](const testing::Call& call) -> std::optional<IoError> {
    // The file is written only while the name is free. After an exchange the staged path holds the
    // other program's file and is renamed again to set it aside; without the exists() test that
    // rename would write "theirs" over the new sheet.
    if (call.op == Op::rename && call.from == staging_ / "out.png" && !fs::exists(dest_ / "out.png")) {
      write_text(dest_ / "out.png", "theirs");
    }
    return std::nullopt;
  });
  auto installed = install_staged_outputs(artifacts, staging_, true, exchanging_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_EQ(read_text(dest_ / "out.png"), "sheet new");
  EXPECT_TRUE(backups_in_destination().empty());
  EXPECT_FALSE(fs::exists(staging_));
}

TEST_F(ExchangeInstallTest, TheDestinationFolderMovedAwayStillReceivesEverythingAndLosesItsStagingFolder) {
  previous_export();
  auto artifacts = stage_all("new");
  // Opened before the folder is moved, so the install works on the folder this handle belongs to.
  // The artifacts still carry the old path, which soon leads to a different folder.
  auto staging = open_staging_directory(staging_);
  ASSERT_TRUE(staging);
  const fs::path moved = scratch_.path() / "moved";
  fs::rename(dest_, moved);
  // Something else takes the folder's old name: nothing may be written there.
  fs::create_directories(dest_);
  auto installed = install_staged_outputs(artifacts, *staging, true, exchanging_.ops());
  ASSERT_TRUE(installed) << installed.error().message;
  EXPECT_TRUE(fs::is_empty(dest_));
  EXPECT_EQ(snapshot(moved), (std::map<std::string, std::string>{{"out.png", "sheet new"},
                                                                 {"out_frames", ""},
                                                                 {"out_frames/frame_000001.png", "frame new"},
                                                                 {"out.json", "meta new"}}));
  for (const auto& entry : fs::directory_iterator(moved)) {
    // snapshot() leaves staging folders out, so they need a check of their own; the shorter prefix
    // covers backups as well.
    EXPECT_FALSE(entry.path().filename().string().starts_with(".velloquin-")) << entry.path();
  }
}

// A destination frame folder without write permission of its own (0555, the user's), replaced by a user
// who is not root (this one, or "nobody" in a child when the tests run as root): the old folder is
// renamed within its own folder, so the new outputs are all in place, and the backup that cannot be
// emptied is the cleanup's issue, the old frames staying under their backup name.
TEST_F(ExchangeInstallTest, AFrameFolderWithoutWritePermissionOfItsOwnIsReplacedAndItsBackupReported) {
  previous_export();
  auto artifacts = stage_all("new");
  constexpr uid_t kNobody = 65534;
  const bool root = ::geteuid() == 0;
  if (root) {
    // The child gives up root and could not rename or remove entries owned by root, so the whole
    // tree changes hands. lchown() acts on a link itself, and the iterator does not visit its
    // starting folder, which is why that one follows separately.
    for (const auto& entry : fs::recursive_directory_iterator(scratch_.path())) {
      ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    ASSERT_EQ(::chown(scratch_.path().c_str(), kNobody, kNobody), 0);
  }
  // Set only now, since previous_export() had to write into the folder. Mode 0555 stops entries
  // from being removed from it, but renaming it inside dest_ needs write permission only on dest_;
  // on Linux, moving it to another parent would need write permission on the folder itself.
  fs::permissions(dest_ / "out_frames", fs::perms(0555));
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  // Giving up root cannot be undone, so it happens in a child and the test process keeps its
  // rights. The child leaves through _exit(), which skips destructors, so it does not delete the
  // scratch folder that the parent still has to inspect.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_fds[0]);
    // The groups have to be dropped before the user, because after setuid() the process may no
    // longer change them. Status 77 tells the parent that the change was not possible here, which
    // becomes a skipped test and not a failure.
    if (root && (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0))
      ::_exit(77);
    auto installed = install_staged_outputs(artifacts, staging_, true);
    std::string answer = installed
                             ? "ok"
                             : std::string(error::error_code_name(installed.error().code)) + "\n" +
                                   installed.error().message + "\n" + installed.error().detail.value_or("");
    (void)!::write(pipe_fds[1], answer.data(), answer.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  const ChildAnswer child_answer = collect_child_answer(pipe_fds[0], child);
  const std::string& answer = child_answer.text;
  const int status = child_answer.status;
  // Gives write permission back so that the scratch folder can be deleted at the end. It goes over
  // all real folders in the destination because the read-only one may stand under its own name or
  // a backup name; links are passed over so that permissions outside stay as they are.
  const auto writable = [&] {
    for (const auto& entry : fs::directory_iterator(dest_)) {
      if (entry.is_directory() && !entry.is_symlink()) fs::permissions(entry.path(), fs::perms(0755));
    }
  };
  if (WIFEXITED(status) && WEXITSTATUS(status) == 77) {
    writable();
    GTEST_SKIP() << "running as root, and no user without privileges can be taken on here";
  }
  std::string backup;
  for (const auto& entry : fs::directory_iterator(dest_)) {
    if (is_backup_name(entry.path().filename().string())) backup = entry.path().filename().string();
  }
  // The code has to say that the export was installed: only the emptying of the old folder was
  // refused, with errno 13, and the path in the detail is the backup found above.
  EXPECT_EQ(answer,
            "TransactionCleanupFailed\nThe export was installed, but transaction cleanup was incomplete.\n" +
                (dest_ / backup).string() + ": Permission denied (os error 13)");
  // The frame folder is the second artifact, hence position 1.
  EXPECT_TRUE(backup.ends_with("-1.bak")) << backup;
  EXPECT_EQ(read_text(dest_ / "out.png"), "sheet new");
  EXPECT_EQ(read_text(dest_ / "out_frames" / "frame_000001.png"), "frame new");
  EXPECT_EQ(read_text(dest_ / "out.json"), "meta new");
  EXPECT_EQ(read_text(dest_ / backup / "old1"), "old");
  EXPECT_FALSE(fs::exists(staging_));
  writable();
}

TEST(StagingDirectoryTest, FreshNamesInsideTheFolderOnly) {
  velloquin::testing::ScratchFolder scratch;
  auto first = create_staging_directory(scratch.path());
  auto second = create_staging_directory(scratch.path());
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->parent_path(), scratch.path());
  const std::string name = first->filename().string();
  EXPECT_TRUE(name.starts_with(".velloquin-stage-"));
  // The prefix ".velloquin-stage-" has 17 characters, and what follows it must be a UUID and
  // nothing more.
  EXPECT_TRUE(velloquin::testing::looks_like_uuid_v4(name.substr(17)));

  // Two missing levels, so the parent is absent as well; the call has to report this and not
  // create the folders on the way.
  auto missing_parent = create_staging_directory(scratch.path() / "no" / "such");
  ASSERT_FALSE(missing_parent);
  expect_error(missing_parent.error(), ErrorCode::export_failed,
               "The export staging directory could not be created.",
               "No such file or directory (os error 2)");
}

TEST(StagingDirectoryTest, OwnerRemovesTheFolderWhenAnExceptionPassesIt) {
  velloquin::testing::ScratchFolder scratch;
  auto staging = create_staging_directory(scratch.path());
  ASSERT_TRUE(staging);
  write_text(*staging / "partial.png", "x");
  try {
    // The exception leaves the block while the owner is alive, so its destructor has to remove the
    // folder along with the file in it, before the handler runs.
    StagingFolder owner(*staging);
    throw std::runtime_error("boom");
  } catch (const std::runtime_error&) {
  }
  EXPECT_FALSE(fs::exists(*staging));
}

}  // namespace
}  // namespace velloquin::export_
