#pragma once

// Test support: stand-ins for outside programs, found first on PATH, and real video clips made with
// FFmpeg at test time.

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/run_program.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::testing {

// A folder of shell scripts put in front of PATH for as long as it lives. The system folders stay
// after it, so the scripts can use the usual commands, unless `alone`: then PATH holds this folder
// only, and the real tools cannot be found.
class FakeToolFolder {
 public:
  explicit FakeToolFolder(const std::filesystem::path& folder, bool alone = false) : folder_(folder) {
    std::filesystem::create_directories(folder_);
    path_env_.set(alone ? folder_.string() : folder_.string() + ":/usr/bin:/bin");
  }

  // A script named `name` whose body (after "#!/bin/sh") is `body`.
  std::filesystem::path add(const std::string& name, const std::string& body) const {
    const auto script = folder_ / name;
    write_text(script, "#!/bin/sh\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    return script;
  }

  const std::filesystem::path& folder() const { return folder_; }

 private:
  std::filesystem::path folder_;
  ScopedEnv path_env_{"PATH", std::nullopt};
};

// A clip from FFmpeg's test source: `seconds` long at `rate` frames a second, 64x48, encoded as
// the container's usual codec. Fails the test when FFmpeg cannot make it.
inline void make_test_clip(const std::filesystem::path& path, const std::vector<std::string>& codec_arguments,
                           int rate = 25, double seconds = 1.0) {
  std::vector<std::string> argv = {
      "ffmpeg",
      "-v",
      "error",
      "-nostdin",
      "-y",
      "-f",
      "lavfi",
      "-i",
      "testsrc=size=64x48:rate=" + std::to_string(rate) + ":duration=" + std::to_string(seconds)};
  argv.insert(argv.end(), codec_arguments.begin(), codec_arguments.end());
  argv.push_back(path.string());
  const ProgramRun run = run_program(argv);
  ASSERT_EQ(run.start_error, "");
  ASSERT_EQ(run.exit_code, 0) << run.err;
}

}  // namespace velloquin::testing
