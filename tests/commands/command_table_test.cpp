/*
 * Checks the command table and the dispatcher that answers from it. The table tests compare
 * find_command with the entries of command_table() and with the list of expected names. The
 * dispatcher tests send calls through CommandHarness and look at the reply text and at when it
 * arrives.
 */
#include "commands/command_table.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "commands/command_harness.hpp"

namespace velloquin::commands::testing {
namespace {

using json::Value;

TEST(CommandTable, EveryEntryIsFoundByItsNameAlone) {
  ASSERT_FALSE(command_table().empty());
  for (const CommandEntry& entry : command_table()) {
    SCOPED_TRACE(std::string(entry.name));
    // A copy, so that the match is by content rather than by the table's own storage.
    const std::string name(entry.name);
    // Compares addresses, so the lookup must return the table's own entry and not an equal copy.
    // With the inner loop, this also rules out two entries sharing a name.
    EXPECT_EQ(find_command(name), &entry);
    for (const CommandEntry& other : command_table()) {
      if (&other != &entry) {
        EXPECT_NE(find_command(other.name), &entry);
      }
    }
  }
}

// Names one byte away from a command: letter case, blanks, a byte more or less.
TEST(CommandTable, NearMissesAreNotCommands) {
  for (const CommandEntry& entry : command_table()) {
    const std::string name(entry.name);
    std::string upper = name;
    // The cast matters because std::toupper is undefined for negative char values. Indexing here
    // and back() below rely on table names not being empty.
    upper[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(upper[0])));
    std::string last_changed = name;
    // Picks a replacement that is sure to differ: cancel_job becomes cancel_joc, while load_batch
    // becomes load_batcb.
    last_changed.back() = last_changed.back() == 'b' ? 'c' : 'b';
    const std::vector<std::string> misses = {
        upper,
        " " + name,
        name + " ",
        name.substr(1),
        name.substr(0, name.size() - 1),
        name + "s",
        last_changed,
        name + std::string(1, '\0'),
    };
    for (const std::string& miss : misses) EXPECT_EQ(find_command(miss), nullptr) << '"' << miss << '"';
  }
}

// The limits match the shortest and longest expected names: run_batch has 9 bytes and
// render_processed_preview has 24. The inputs fall on either side, from 0 and 8 bytes to 25, 26
// and 100,000.
TEST(CommandTable, NamesOutsideNineToTwentyFourBytesAreRefusedByLength) {
  EXPECT_EQ(find_command(""), nullptr);
  EXPECT_EQ(find_command("cancel_j"), nullptr);                    // 8
  EXPECT_EQ(find_command("cleanup_workspace_cleanupw"), nullptr);  // 26
  EXPECT_EQ(find_command("render_processed_preview_"), nullptr);   // 25
  EXPECT_EQ(find_command(std::string(100'000, 'a')), nullptr);
}

TEST(Dispatcher, NameOutsideTheTableIsAnsweredNotFound) {
  CommandHarness harness;
  const std::string names[] = {"",
                               "nope",
                               "cancel_j",
                               "render_processed_preview_",
                               "Cancel_job",
                               " cancel_job",
                               "cancel_job ",
                               "CLEANUP_WORKSPACE",
                               "cleanup_workspace\n"};
  for (const std::string& name : names) {
    // The reply repeats the name unchanged, including blanks and the trailing newline. For the
    // empty name this leaves two spaces in a row: "Command  not found".
    EXPECT_EQ(describe(harness.dispatch(name, object({})).get()),
              describe(error_text("Command " + name + " not found")));
  }
}

// The twenty commands the interface calls.
const std::vector<std::string> kInterfaceCommands = {
    "analyze_bounds",    "cancel_job",           "cleanup_workspace", "clear_recent_projects",
    "export_frames",     "extract_frames",       "health_check",      "import_media",
    "inspect_video",     "list_recent_projects", "load_batch",        "load_project",
    "open_batch_output", "preflight_batch",      "relink_project",    "render_processed_preview",
    "run_batch",         "sample_frame_pixel",   "save_batch",        "save_project",
};

// The table answers exactly the interface's commands, each once.
TEST(CommandTable, TheTableHoldsTheInterfaceCommands) {
  std::vector<std::string> named;
  for (const CommandEntry& entry : command_table()) named.emplace_back(entry.name);
  // Sorting makes the table's own order irrelevant, but kInterfaceCommands must stay in sorted
  // order for the comparison to hold. A missing, additional or repeated name makes the vectors
  // differ.
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named, kInterfaceCommands);
}

TEST(Dispatcher, InlineCommandAnswersBeforeTheDispatcherReturns) {
  CommandHarness harness;
  auto reply = harness.dispatch("cancel_job", object({{"jobId", Value("none")}}));
  // arrived() polls with a zero timeout, so it has to come before get(), which would wait for a
  // late reply and hide the delay.
  EXPECT_TRUE(reply.arrived());
  EXPECT_EQ(describe(reply.get()), "ok false");
}

TEST(Dispatcher, AsynchronousCommandsAreTakenAtOnceAndAllAnswered) {
  CommandHarness harness;
  std::vector<PendingReply> replies;
  // Sixteen calls exceed the harness's two worker threads, and all are dispatched before any reply
  // is read.
  for (int i = 0; i < 16; ++i) {
    replies.push_back(harness.dispatch("cleanup_workspace",
                                       object({{"path", Value("/nonexistent/" + std::to_string(i))}})));
  }
  for (auto& reply : replies) {
    // Nothing is expected to exist at these paths, so the detail carries the system's text for
    // error 2 (ENOENT).
    EXPECT_EQ(describe(reply.get()),
              describe(error_object(error::app_error_with_detail(
                  ErrorCode::unsafe_path, "The temporary workspace could not be verified.",
                  "No such file or directory (os error 2)"))));
  }
}

}  // namespace
}  // namespace velloquin::commands::testing
