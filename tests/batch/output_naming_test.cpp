/*
 * Checks the two steps that turn a naming template into a file name: filling in the tokens and
 * making the result fit for Windows. The helpers build a job and defaults with just the fields the
 * tokens read. Rendering does not clean its values, so a slash or a brace from a source or project
 * name passes through it, and make_safe_base_name has to follow.
 */
#include "batch/output_naming.hpp"

#include <string>

#include <gtest/gtest.h>

namespace velloquin::batch {
namespace {

model::BatchJobSnapshot job_with(std::vector<std::string> paths, std::optional<std::string> project) {
  model::BatchJobSnapshot job;
  job.id = "job";
  job.projectName = std::move(project);
  job.snapshot.source.paths = std::move(paths);
  return job;
}

model::BatchDefaults defaults_with_date(std::string date) {
  model::BatchDefaults defaults;
  defaults.frozenDate = std::move(date);
  return defaults;
}

TEST(RenderBatchBaseName, ReplacesEveryTokenInItsOrder) {
  const auto defaults = defaults_with_date("2024-05-01");
  // A job without a project name gets the word "project", while an empty name is a value of its
  // own and leaves nothing before the dash.
  EXPECT_EQ(render_batch_base_name("{project}-{index}", job_with({"/a/b.png"}, std::nullopt), defaults, 3),
            "project-3");
  EXPECT_EQ(render_batch_base_name("{project}-{index}", job_with({"/a/b.png"}, ""), defaults, 3), "-3");
  EXPECT_EQ(
      render_batch_base_name("{source}_{date}", job_with({"/clips/walk.cycle.mp4"}, "Hero"), defaults, 1),
      "walk.cycle_2024-05-01");
  EXPECT_EQ(render_batch_base_name("{index}{index}/{project}", job_with({"x.png"}, "Hero"), defaults, 12),
            "1212/Hero");
  // A value that brings in a token text is replaced by the later passes, never by an earlier one.
  EXPECT_EQ(render_batch_base_name("{source}", job_with({"/in/clip{index}{date}.png"}, "p"), defaults, 7),
            "clip72024-05-01");
  EXPECT_EQ(render_batch_base_name("{project}", job_with({"/in/a.png"}, "{source}{index}"), defaults, 7),
            "{source}{index}");
}

TEST(SourceNameToken, IsTheStemOfTheFirstStoredPath) {
  const struct {
    std::vector<std::string> paths;
    std::string token;
  } cases[] = {
      {{"/clips/archive.tar.gz", "/other/x.png"}, "archive.tar"},
      {{"/clips/.hidden"}, ".hidden"},
      {{"relative/walk.mp4"}, "walk"},
      {{"walk"}, "walk"},
      {{"/clips/trailing/"}, "trailing"},
      {{"/clips/name./."}, "name"},
      {{"/clips/.."}, "source"},
      {{"/"}, "source"},
      {{""}, "source"},
      {{}, "source"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(source_name_token(c.paths), c.token) << (c.paths.empty() ? "(none)" : c.paths.front());
  }
}

TEST(MakeSafeBaseName, FollowsTheWindowsFileNameRules) {
  const struct {
    std::string raw;
    std::string safe;
  } cases[] = {
      {"walk_2024-05-01", "walk_2024-05-01"},
      {"a:b?", "a_b_"},
      {"take 1. ", "take 1"},
      {"...", "output"},
      {"   ", "output"},
      {"\xE2\x80\x83name\xC2\xA0", "name"},
      {"tab\there", "tab_here"},
      {"Con", "_Con"},
      {"lpt9.x", "_lpt9.x"},
      {"com1.final", "_com1.final"},
      {"nul .txt", "_nul .txt"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {"LPT10", "LPT10"},
      {"a\"*/<>|\\b", "a_______b"},
  };
  for (const auto& c : cases) {
    auto safe = make_safe_base_name(c.raw);
    ASSERT_TRUE(safe.has_value()) << c.raw;
    EXPECT_EQ(*safe, c.safe) << c.raw;
  }
}

TEST(MakeSafeBaseName, KeepsTheFirst240Characters) {
  std::string raw;
  for (int i = 0; i < 300; ++i) raw += "\xC3\xA9";
  auto safe = make_safe_base_name(raw);
  ASSERT_TRUE(safe.has_value());
  // The cut counts characters: 240 of two bytes each keep 480 bytes, and none is split.
  EXPECT_EQ(*safe, raw.substr(0, 480));
  EXPECT_EQ(*make_safe_base_name(std::string(300, 'a')), std::string(240, 'a'));
}

TEST(MakeSafeBaseName, RefusesNul) {
  // The length is given because the literal would otherwise end at the NUL.
  auto safe = make_safe_base_name(std::string("a\0b", 3));
  ASSERT_FALSE(safe.has_value());
  EXPECT_EQ(safe.error(), error::new_app_error(ErrorCode::batch_output_unsafe,
                                               "An output name contains an invalid control character."));
}

}  // namespace
}  // namespace velloquin::batch
