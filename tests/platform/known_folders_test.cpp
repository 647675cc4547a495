/*
 * Runs one table of environment settings against both folder lookups, each with its own XDG
 * variable and default name under HOME. An absolute XDG value wins, otherwise an absolute HOME
 * gives the default, otherwise there is no folder.
 */
#include "platform/known_folders.hpp"

#include <gtest/gtest.h>

#include "support/scratch_env.hpp"

namespace velloquin::platform {
namespace {

using testing::ScopedEnv;

// An unset variable is nullopt, which is distinct from one set to an empty string. In expected,
// nullopt means that no folder may be found.
struct FolderCase {
  std::optional<std::string> xdg;
  std::optional<std::string> home;
  std::optional<std::string> expected;  // with <d> for the home default folder name
};

void check_folder(const char* variable, const char* home_default,
                  std::optional<std::filesystem::path> (*folder)()) {
  const std::vector<FolderCase> cases = {
      {"/x/own", "/home/u", "/x/own"},
      {"/x/own", std::nullopt, "/x/own"},
      {"", "/home/u", "/home/u/<d>"},
      {"relative/dir", "/home/u", "/home/u/<d>"},
      {std::nullopt, "/home/u", "/home/u/<d>"},
      {std::nullopt, std::nullopt, std::nullopt},
      {"", "", std::nullopt},
      {"relative", "also-relative", std::nullopt},
  };
  for (const FolderCase& c : cases) {
    // Both variables must be in place before folder() is called, or the machine's own settings
    // would decide the result.
    ScopedEnv xdg(variable, c.xdg);
    ScopedEnv home("HOME", c.home);
    auto found = folder();
    const std::string label =
        std::string(variable) + "=" + c.xdg.value_or("<unset>") + " HOME=" + c.home.value_or("<unset>");
    if (!c.expected) {
      EXPECT_FALSE(found.has_value()) << label;
      continue;
    }
    std::string expected = *c.expected;
    // With ".cache", "/home/u/<d>" becomes "/home/u/.cache"; the 3 is the length of the marker.
    if (auto at = expected.find("<d>"); at != std::string::npos) expected.replace(at, 3, home_default);
    ASSERT_TRUE(found.has_value()) << label;
    EXPECT_EQ(found->string(), expected) << label;
  }
}

TEST(KnownFolders, LocalAppDataFollowsTheCacheHomeRules) {
  check_folder("XDG_CACHE_HOME", ".cache", &local_app_data_folder);
}

TEST(KnownFolders, RoamingAppDataFollowsTheConfigHomeRules) {
  check_folder("XDG_CONFIG_HOME", ".config", &roaming_app_data_folder);
}

}  // namespace
}  // namespace velloquin::platform
