/*
 * Checks that a path is handed to the system opener only when it resolves to a folder on the list
 * of completed outputs, and that each refusal carries its own code, message and detail. The
 * fixture records one folder in the shared application state and builds an opener that notes its
 * targets instead of opening them. Tests pass a path text to open_batch_output_body, then compare
 * the answer with what the opener was asked. The folder must be recorded before the call, because
 * the list is what grants the opening.
 */
#include "batch/open_batch_output.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"
#include "support/workspace_test_support.hpp"

namespace velloquin::batch {
namespace {

namespace fs = std::filesystem;
using workspace::expect_error;

class OpenBatchOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The expected targets are built from this root and compared as text, so any link in the
    // scratch path has to be resolved first.
    root_ = fs::canonical(scratch_.path());
    fs::create_directories(root_ / "out" / "walk_frames");
    velloquin::testing::write_text(root_ / "out" / "walk.png", "png");
    // Exists on disk but is never recorded, so it shows that existing is not enough. A spelling
    // that goes through "other/.." needs it too.
    fs::create_directories(root_ / "other");
    state_->completed_outputs()->record(root_ / "out");
  }

  // The opener as the start-up installs it, but recording what it is asked to open.
  framework::Opener recording_opener(std::optional<std::string> failure = std::nullopt) {
    // Both callbacks write into the fixture through this, so an opener must not be used after its
    // test ends. The failure text is copied into the callback.
    return framework::Opener(framework::OpenerBackend{
        .open = [this, failure](const std::string& target) -> framework::OpenerResult {
          // Noted before the failure is answered, so a failed attempt still counts as one.
          opened_.push_back(target);
          if (failure) return std::unexpected(*failure);
          return {};
        },
        .reveal = [this](const std::string& path) -> framework::OpenerResult {
          revealed_.push_back(path);
          return {};
        },
    });
  }

  velloquin::testing::ScratchFolder scratch_;
  fs::path root_;
  std::shared_ptr<state::AppState> state_ = state::AppState::create();
  std::vector<std::string> opened_;
  std::vector<std::string> revealed_;
};

TEST_F(OpenBatchOutputTest, ARecordedFolderOpensInItsCanonicalFormWhateverTheSpelling) {
  fs::create_directory_symlink(root_ / "out", root_ / "link");
  // Each spelling resolves to the same folder: a trailing slash, doubled slashes with dot parts,
  // and a symbolic link. The opener must get the resolved path, not the text that was passed in.
  const std::string spellings[] = {
      (root_ / "out").string(),
      (root_ / "out").string() + "/",
      root_.string() + "//other/../out/./",
      (root_ / "link").string(),
  };
  for (const std::string& spelling : spellings) {
    // The comparison below expects exactly one target, so targets of earlier spellings have to go.
    opened_.clear();
    auto shown = open_batch_output_body(*state_, spelling, recording_opener());
    ASSERT_TRUE(shown) << spelling << ": " << shown.error().message;
    EXPECT_EQ(opened_, std::vector<std::string>{(root_ / "out").string()}) << spelling;
  }
  // The folder itself is shown, not the folder that holds it.
  EXPECT_TRUE(revealed_.empty());
}

TEST_F(OpenBatchOutputTest, EverythingButARecordedFolderIsRefusedWithoutOpening) {
  struct Case {
    std::string path;
    ErrorCode code;
    std::string message;
    std::optional<std::string> detail;
  };
  // The refusals come from two stages. A path that resolves but is not on the list is unsafe_path
  // without detail, even when it lies inside the recorded folder. One that cannot be resolved is
  // not_found with the reason as detail: the trailing slash after walk.png asks for a folder,
  // hence "Not a directory". The NUL is added as a one-character string because a literal would
  // end there.
  const Case cases[] = {
      {(root_ / "out" / "walk.png").string(), ErrorCode::unsafe_path,
       std::string(kOnlyCompletedOutputMessage), std::nullopt},
      {(root_ / "out" / "walk_frames").string(), ErrorCode::unsafe_path,
       std::string(kOnlyCompletedOutputMessage), std::nullopt},
      {(root_ / "other").string(), ErrorCode::unsafe_path, std::string(kOnlyCompletedOutputMessage),
       std::nullopt},
      {(root_ / "missing").string(), ErrorCode::not_found, std::string(kOutputFolderNotFoundMessage),
       "No such file or directory (os error 2)"},
      {"", ErrorCode::not_found, std::string(kOutputFolderNotFoundMessage),
       "No such file or directory (os error 2)"},
      {(root_ / "out").string() + std::string(1, '\0') + "x", ErrorCode::not_found,
       std::string(kOutputFolderNotFoundMessage), "path contains a NUL byte"},
      {(root_ / "out" / "walk.png").string() + "/", ErrorCode::not_found,
       std::string(kOutputFolderNotFoundMessage), "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto shown = open_batch_output_body(*state_, c.path, recording_opener());
    ASSERT_FALSE(shown);
    expect_error(shown.error(), c.code, c.message, c.detail);
  }
  // Checked once after the loop, since none of the cases may reach the opener.
  EXPECT_TRUE(opened_.empty());
}

TEST_F(OpenBatchOutputTest, AFolderPushedOutByAHundredNewerOnesIsRefused) {
  // With "out" from SetUp this makes 101 records. The oldest one falls off, which leaves n0 to
  // n99.
  for (int i = 0; i < 100; ++i) {
    fs::create_directory(root_ / ("n" + std::to_string(i)));
    state_->completed_outputs()->record(root_ / ("n" + std::to_string(i)));
  }
  auto shown = open_batch_output_body(*state_, (root_ / "out").string(), recording_opener());
  ASSERT_FALSE(shown);
  expect_error(shown.error(), ErrorCode::unsafe_path, std::string(kOnlyCompletedOutputMessage), std::nullopt);
  // The oldest of the hundred still opens, so the list drops one entry here and no more.
  EXPECT_TRUE(open_batch_output_body(*state_, (root_ / "n0").string(), recording_opener()));
}

TEST_F(OpenBatchOutputTest, APoisonedListIsAnsweredAsItsError) {
  // An unreadable list must give its own internal error, not the refusal used for a folder that
  // was not recorded.
  state_->completed_outputs()->poison_for_test();
  auto shown = open_batch_output_body(*state_, (root_ / "out").string(), recording_opener());
  ASSERT_FALSE(shown);
  expect_error(shown.error(), ErrorCode::internal, "Completed batch output state is unavailable.",
               std::nullopt);
  EXPECT_TRUE(opened_.empty());
}

TEST_F(OpenBatchOutputTest, AnOpenerFailureIsAccessDeniedWithItsText) {
  auto shown = open_batch_output_body(*state_, (root_ / "out").string(),
                                      recording_opener("No such file or directory (os error 2)"));
  ASSERT_FALSE(shown);
  expect_error(shown.error(), ErrorCode::access_denied, std::string(kOutputFolderNotOpenedMessage),
               "No such file or directory (os error 2)");

  // An application built without an opener says so.
  auto unavailable = open_batch_output_body(*state_, (root_ / "out").string(), framework::Opener());
  // A default-made opener has no backend, and its fixed text arrives as the detail under the same
  // code and message as a failed opening.
  ASSERT_FALSE(unavailable);
  expect_error(unavailable.error(), ErrorCode::access_denied, std::string(kOutputFolderNotOpenedMessage),
               std::string(framework::kOpenerUnavailableText));
}

}  // namespace
}  // namespace velloquin::batch
