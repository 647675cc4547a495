/*
 * Checks the cache file name built from a preview request against exact strings. One worked
 * request gives the inputs recognisable values; a table then changes a few fields at a time and
 * states the whole name expected. Exact strings matter because the name identifies a cached
 * picture: an input left out would let two different pictures share a file.
 */
#include "preview/preview_file_name.hpp"

#include <gtest/gtest.h>

namespace velloquin::preview {
namespace {

model::PreviewProcessingRequest worked_example() {
  model::PreviewProcessingRequest r;
  r.generationId = 99;  // never part of the name
  r.sourceRevision = 3;
  r.frame.index = 0;
  r.processing = {
      .enabled = true, .target = {0, 255, 0}, .tolerance = 40, .edgeSoftness = 20, .spillSuppression = 128};
  r.bounds = {.enabled = true,
              .alphaThreshold = 16,
              .sharedTrim = true,
              .padding = 4,
              .motionMode = model::MotionMode::stabilizeCenter};
  model::BoundsAnalysisResult analysis;
  analysis.algorithmVersion = 1;
  analysis.sharedCrop = {8, 8, 24, 24};
  model::FrameBoundsPlan other, entry, later;
  // Placed first with another index, so a lookup by position instead of by frameIndex would put
  // 7_7 in the name.
  other.frameIndex = 5;
  other.translation = {7, 7};
  entry.frameIndex = 0;
  entry.translation = {-2, 0};
  later.frameIndex = 0;  // only the first entry of an index counts
  later.translation = {9, 9};
  analysis.frames = {other, entry, later};
  r.analysis = analysis;
  return r;
}

TEST(PreviewFileName, NamesEveryInputOfThePicture) {
  const model::PreviewProcessingRequest r = worked_example();
  // In order: revision 3, frame 0, key on, target 0 255 0, tolerance 40, softness 20, spill 128;
  // then bounds on, threshold 16, shared trim 1, padding 4, crop 8 8 24 24, translation -2 0 and
  // algorithm version 1.
  EXPECT_EQ(preview_file_name(r), "preview_v1_r3_f0_1_0_255_0_40_20_128_b1_16_1_4_8_8_24_24_-2_0_1.png");

  struct Case {
    const char* name;
    void (*change)(model::PreviewProcessingRequest&);
    const char* want;
  };
  const Case cases[] = {
      {"no analysis", [](auto& q) { q.analysis.reset(); },
       "preview_v1_r3_f0_1_0_255_0_40_20_128_b1_16_1_4_none.png"},
      {"no entry for the frame", [](auto& q) { q.frame.index = 1; },
       "preview_v1_r3_f1_1_0_255_0_40_20_128_b1_16_1_4_none.png"},
      {"bounds off keep the plan part",
       [](auto& q) {
         // The crop and translation still appear: what decides is whether the analysis has an
         // entry for the frame, not whether bounds are on.
         q.bounds.enabled = false;
         q.bounds.sharedTrim = false;
       },
       "preview_v1_r3_f0_1_0_255_0_40_20_128_b0_16_0_4_8_8_24_24_-2_0_1.png"},
      {"negative crop, another version",
       [](auto& q) {
         q.analysis->sharedCrop = {-20, -1, 65535, 3};
         q.analysis->algorithmVersion = 2;
       },
       "preview_v1_r3_f0_1_0_255_0_40_20_128_b1_16_1_4_-20_-1_65535_3_-2_0_2.png"},
      {"largest numbers",
       [](auto& q) {
         // The largest 64-bit unsigned value, which would come out as -1 if it passed through a
         // signed type.
         q.sourceRevision = 18446744073709551615u;
         q.frame.index = 18446744073709551615u;
         q.processing = {.enabled = false,
                         .target = {255, 255, 255},
                         .tolerance = 255,
                         .edgeSoftness = 255,
                         .spillSuppression = 255};
         q.bounds.alphaThreshold = 255;
         q.bounds.padding = 4294967295u;
         q.analysis.reset();
       },
       "preview_v1_r18446744073709551615_f18446744073709551615_0_255_255_255_255_255_255_b1_255_1_4294967295_"
       "none.png"},
  };
  for (const Case& c : cases) {
    // Each case starts from a fresh request, so changes do not add up.
    model::PreviewProcessingRequest changed = worked_example();
    c.change(changed);
    EXPECT_EQ(preview_file_name(changed), c.want) << c.name;
  }
}

}  // namespace
}  // namespace velloquin::preview
