/*
 * Checks the text key that stands for the inputs of a bounds analysis. It is built from the source
 * revision, the settings and the included frames in order, and is pinned here as literal strings.
 * One request is then varied field by field: fields that do not affect the analysis must leave the
 * key alone, and the others must each give a new one. The last test makes sure that a path cannot
 * imitate the key's own separators.
 */
#include "analysis/bounds_cache_key.hpp"

#include <functional>
#include <set>

#include <gtest/gtest.h>

namespace velloquin::analysis {
namespace {

using model::BoundsAnalysisRequest;
using model::FrameInfo;

FrameInfo frame(std::uint64_t index, std::string path, bool included = true) {
  FrameInfo info;
  info.index = index;
  info.path = std::move(path);
  info.included = included;
  return info;
}

// The baseline the other tests change. Its middle frame is excluded, so the indexes in the key go
// from 0 to 2, and one flag is enough to add or drop a frame.
BoundsAnalysisRequest example() {
  BoundsAnalysisRequest request;
  request.generationId = 12;
  request.sourceRevision = 3;
  request.frames = {frame(0, R"(C:\w\a.png)"), frame(1, R"(C:\w\b.png)", false), frame(2, R"(C:\w\c.png)")};
  request.processing = {
      .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 20, .spillSuppression = 128};
  request.bounds = {.enabled = true,
                    .alphaThreshold = 16,
                    .sharedTrim = true,
                    .padding = 4,
                    .motionMode = model::MotionMode::stabilizeBottomCenter};
  return request;
}

TEST(BoundsCacheKey, WritesEverySettingAndTheIncludedFrames) {
  // After p come enabled, red, green, blue, tolerance, edge softness and spill suppression; after
  // b come enabled, alpha threshold, shared trim, padding and motion mode. Colons and backslashes
  // in paths are written as they are.
  EXPECT_EQ(bounds_cache_key(example()),
            R"(v1:s3:p1-0-255-0-40-20-128:b1-16-1-4-StabilizeBottomCenter:f0@C:\w\a.png:f2@C:\w\c.png)");

  BoundsAnalysisRequest other;
  // The largest values of the unsigned fields must be written in full, neither negative nor cut
  // short.
  other.sourceRevision = 18'446'744'073'709'551'615u;
  other.bounds.padding = 4'294'967'295u;
  other.bounds.motionMode = model::MotionMode::stabilizeCenter;
  other.frames = {frame(18'446'744'073'709'551'615u, "/x.png")};
  EXPECT_EQ(bounds_cache_key(other),
            "v1:s18446744073709551615:p0-0-0-0-0-0-0:b0-0-0-4294967295-StabilizeCenter:f18446744073709551615@"
            "/x.png");
  other.bounds.motionMode = model::MotionMode::preserveSourceMotion;
  // Without frames the key ends at the motion mode, with no separator after it.
  other.frames.clear();
  EXPECT_EQ(bounds_cache_key(other),
            "v1:s18446744073709551615:p0-0-0-0-0-0-0:b0-0-0-4294967295-PreserveSourceMotion");
}

TEST(BoundsCacheKey, TheGenerationAndTheUnreadFrameFieldsDoNotCount) {
  BoundsAnalysisRequest request = example();
  const std::string key = bounds_cache_key(request);
  request.generationId = 99;
  request.frames[0].width = 640;
  request.frames[0].height = 480;
  request.frames[0].thumbnailPath = "t.png";
  request.frames[0].timestampSeconds = 2.5;
  // Frame 1 is excluded in example(), so even its path does not count.
  request.frames[1].path = "anything else";
  EXPECT_EQ(bounds_cache_key(request), key);
}

TEST(BoundsCacheKey, EveryOtherInputChangesIt) {
  using Change = std::function<void(BoundsAnalysisRequest&)>;
  // Each change is applied to a new copy of the baseline. Paths count as plain text, so another
  // letter case or slash is another key, even where the file system would find the same file.
  const std::pair<const char*, Change> changes[] = {
      {"sourceRevision", [](auto& r) { r.sourceRevision = 4; }},
      {"processing enabled", [](auto& r) { r.processing.enabled = false; }},
      {"target red", [](auto& r) { r.processing.target.r = 1; }},
      {"target green", [](auto& r) { r.processing.target.g = 254; }},
      {"target blue", [](auto& r) { r.processing.target.b = 1; }},
      {"tolerance", [](auto& r) { r.processing.tolerance = 41; }},
      {"edgeSoftness", [](auto& r) { r.processing.edgeSoftness = 21; }},
      {"spillSuppression", [](auto& r) { r.processing.spillSuppression = 0; }},
      {"bounds enabled", [](auto& r) { r.bounds.enabled = false; }},
      {"alphaThreshold", [](auto& r) { r.bounds.alphaThreshold = 17; }},
      {"sharedTrim", [](auto& r) { r.bounds.sharedTrim = false; }},
      {"padding", [](auto& r) { r.bounds.padding = 5; }},
      {"motionMode", [](auto& r) { r.bounds.motionMode = model::MotionMode::stabilizeCenter; }},
      {"a frame included", [](auto& r) { r.frames[1].included = true; }},
      {"a frame excluded", [](auto& r) { r.frames[2].included = false; }},
      {"a frame's index", [](auto& r) { r.frames[0].index = 7; }},
      {"letter case", [](auto& r) { r.frames[0].path = R"(C:\W\a.png)"; }},
      {"separators", [](auto& r) { r.frames[0].path = "C:/w/a.png"; }},
      {"frame order", [](auto& r) { std::swap(r.frames[0], r.frames[2]); }},
  };
  std::set<std::string> keys{bounds_cache_key(example())};
  for (const auto& [name, change] : changes) {
    BoundsAnalysisRequest request = example();
    change(request);
    // The insertion fails on a key already present, so each key must differ from the baseline and
    // from those of all earlier changes too.
    EXPECT_TRUE(keys.insert(bounds_cache_key(request)).second) << name;
  }
}

TEST(BoundsCacheKey, APathCannotPassForSeveralFrames) {
  BoundsAnalysisRequest one = example();
  // Written without escaping, this one path would give the same text as the two frames below:
  // f0@/w/x:f1@/w/y.
  one.frames = {frame(0, "/w/x:f1@/w/y")};
  BoundsAnalysisRequest two = example();
  two.frames = {frame(0, "/w/x"), frame(1, "/w/y")};
  EXPECT_NE(bounds_cache_key(one), bounds_cache_key(two));
  // An @ in a path becomes %40, which leaves the separator after the index as the one bare @ of
  // each frame.
  EXPECT_TRUE(bounds_cache_key(one).ends_with(":f0@/w/x:f1%40/w/y"));

  BoundsAnalysisRequest at = example();
  at.frames = {frame(0, "/w/a@b")};
  BoundsAnalysisRequest escaped = example();
  escaped.frames = {frame(0, "/w/a%40b")};
  EXPECT_NE(bounds_cache_key(at), bounds_cache_key(escaped));
  // The percent sign is escaped as well, as %25. Otherwise the path a@b, written a%40b, would
  // share its key with a file really named a%40b.
  EXPECT_TRUE(bounds_cache_key(escaped).ends_with(":f0@/w/a%2540b"));
}

}  // namespace
}  // namespace velloquin::analysis
