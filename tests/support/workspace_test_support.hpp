/*
 * Gives the workspace tests a shared fixture and the exact error texts they expect. The fixture
 * works out the root under its own cache folder, makes workspaces through create_workspace, and
 * can also build a marked folder by hand at any place. Tests use the latter to separate carrying
 * the marker from lying under the root.
 */
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "error/app_error.hpp"
#include "support/expect_error.hpp"
#include "support/scratch_env.hpp"
#include "workspace/create_workspace.hpp"

namespace velloquin::workspace {

namespace fs = std::filesystem;

inline constexpr const char* kNotOwned = "Refusing to access a directory Velloquin does not own.";
inline constexpr const char* kNotVerified = "The temporary workspace could not be verified.";
inline constexpr const char* kFrameNotVerified = "A frame path could not be verified.";
inline constexpr const char* kFrameNotManaged =
    "Velloquin can only export frames from its managed workspace.";
inline constexpr const char* kNoSuchFile = "No such file or directory (os error 2)";

using velloquin::testing::expect_error;

class WorkspaceTest : public testing::ScratchEnvTest {
 protected:
  // The root as the workspace functions build it.
  fs::path root() const { return cache_home_ / "com.dorva.velloquin" / "workspaces"; }

  fs::path new_workspace() {
    auto created = create_workspace();
    // ASSERT macros cannot be used in a function that returns a value, so a failure is recorded
    // and an empty path returned.
    EXPECT_TRUE(created.has_value()) << (created ? "" : created.error().message);
    return created ? *created : fs::path();
  }

  // A folder that carries the marker, wherever it is.
  static fs::path marked_folder(const fs::path& path) {
    fs::create_directories(path);
    testing::write_text(path / ".velloquin-workspace", "Velloquin managed workspace\n");
    return path;
  }
};

}  // namespace velloquin::workspace
