/*
 * Feeds batch snapshots to validate_batch_snapshot and compares the whole error, code and message,
 * so the wording and the order of the checks are both pinned down. The helpers build a batch whose
 * defaults pass, and each test then spoils a field or two. The order shown is the size of the
 * compact JSON, the number of jobs, the shared defaults, and then the jobs one after another.
 * Within a job the project snapshot is judged before the output override.
 */
#include "batch/batch_validation.hpp"

#include <string>

#include <gtest/gtest.h>

#include "model/batch/batch_file.hpp"
#include "model/batch/batch_snapshot_json.hpp"
#include "support/snapshot_fixtures.hpp"

namespace velloquin::batch {
namespace {

using model::BatchJobSnapshot;
using model::BatchSnapshot;

BatchJobSnapshot job(std::string id) {
  return BatchJobSnapshot{std::move(id), std::nullopt, model::test::sample_snapshot(), {}};
}

// These defaults pass as they stand, including the empty output root, so a failure comes from the
// jobs passed in or from what the test changes afterwards.
BatchSnapshot batch(std::vector<BatchJobSnapshot> jobs) {
  BatchSnapshot b;
  b.defaults = model::BatchDefaults{"", "{source}_{index}", "2024-05-01", model::CollisionPolicy::fail,
                                    model::FailurePolicy::stop};
  b.jobs = std::move(jobs);
  return b;
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

AppError defaults_error() {
  return error::new_app_error(ErrorCode::batch_malformed, "The batch defaults are invalid.");
}

AppError ids_error() {
  return error::new_app_error(ErrorCode::batch_malformed,
                              "Batch job identifiers must be non-empty and unique.");
}

AppError template_error(std::string_view message) {
  return error::new_app_error(ErrorCode::batch_output_unsafe, message);
}

constexpr std::string_view kTemplateLength = "The naming template must contain between 1 and 240 characters.";

TEST(ValidateBatchSnapshot, TheCompactConfigurationMayFillFourMebibytes) {
  BatchSnapshot b = batch({job("a")});
  const std::size_t base = model::batch_snapshot_to_compact_json(b).size();
  // The base size was measured with an empty root, and each x adds exactly one byte because JSON
  // does not escape it. Padding by the limit minus the base therefore lands on 4,194,304 bytes,
  // the largest size accepted, and one more x is refused.
  b.defaults.outputRoot = std::string(model::kBatchFileLimit - base, 'x');
  ASSERT_EQ(model::batch_snapshot_to_compact_json(b).size(), 4'194'304u);
  EXPECT_TRUE(validate_batch_snapshot(b).has_value());
  b.defaults.outputRoot += 'x';
  EXPECT_EQ(validate_batch_snapshot(b).error(),
            error::new_app_error(ErrorCode::batch_too_large,
                                 "The batch configuration exceeds the 4 MiB safety limit."));
  // The size comes before everything else.
  b.jobs.clear();
  // Clearing the jobs shortens the JSON, so a full limit's worth of padding is added to keep it
  // too large. The batch now breaks the job count as well, yet the size error must win.
  b.defaults.outputRoot += std::string(model::kBatchFileLimit, 'x');
  EXPECT_EQ(validate_batch_snapshot(b).error().code, ErrorCode::batch_too_large);
}

TEST(ValidateBatchSnapshot, OneToAHundredJobs) {
  const AppError limit =
      error::new_app_error(ErrorCode::batch_limit_exceeded, "A batch must contain between 1 and 100 jobs.");
  std::vector<BatchJobSnapshot> jobs;
  EXPECT_EQ(validate_batch_snapshot(batch(jobs)).error(), limit);
  // The identifiers run from job-0 to job-99 and differ, so the uniqueness rule cannot interfere
  // with the count at its upper edge.
  for (int i = 0; i < 100; ++i) jobs.push_back(job("job-" + std::to_string(i)));
  EXPECT_TRUE(validate_batch_snapshot(batch(jobs)).has_value());
  jobs.push_back(job("job-100"));
  EXPECT_EQ(validate_batch_snapshot(batch(jobs)).error(), limit);
  // The count comes before the defaults.
  BatchSnapshot none = batch({});
  none.defaults.frozenDate = "soon";
  EXPECT_EQ(validate_batch_snapshot(none).error(), limit);
}

TEST(ValidateBatchSnapshot, Defaults) {
  const auto with = [](auto change) {
    BatchSnapshot b = batch({job("a")});
    change(b.defaults);
    return validate_batch_snapshot(b);
  };
  // The last entry spells the year with two Arabic-Indic digits of two bytes each. It is ten bytes
  // long like a proper date, so a check of length and dashes alone would accept it; the digits
  // must be ASCII.
  for (const char* date :
       {"2024-1-01", "2024/01/01", "2024-01-1a", "2024-01-011", "", "\xD9\xA1\xD9\xA1-01-01"}) {
    EXPECT_EQ(with([&](auto& d) { d.frozenDate = date; }).error(), defaults_error()) << date;
  }
  // Only the shape of the date is judged, so month 13 and day 40 pass.
  EXPECT_TRUE(with([](auto& d) { d.frozenDate = "2024-13-40"; }).has_value());
  // The explicit length of 5 keeps the NUL and the x behind it; without it the string would end at
  // "out" and pass.
  EXPECT_EQ(with([](auto& d) { d.outputRoot = std::string("out\0x", 5); }).error(), defaults_error());
  EXPECT_TRUE(with([](auto& d) { d.outputRoot = "   "; }).has_value());
  // The limit counts characters, not bytes: 240 two-byte letters take 480 bytes and pass. In the
  // defaults, a template that is too long gets the general defaults error, while an empty or blank
  // one gets the template's own message.
  EXPECT_TRUE(with([](auto& d) { d.namingTemplate = repeat("\xC3\xA9", 240); }).has_value());
  EXPECT_EQ(with([](auto& d) { d.namingTemplate = repeat("\xC3\xA9", 241); }).error(), defaults_error());
  EXPECT_EQ(with([](auto& d) { d.namingTemplate = ""; }).error(), template_error(kTemplateLength));
  EXPECT_EQ(with([](auto& d) { d.namingTemplate = " \t "; }).error(), template_error(kTemplateLength));
  EXPECT_EQ(with([](auto& d) { d.namingTemplate = "{Source}"; }).error(),
            template_error("The naming template contains an unsupported token."));
}

TEST(ValidateBatchSnapshot, JobIdentifiers) {
  EXPECT_EQ(validate_batch_snapshot(batch({job("Walk"), job("walk")})).error(), ids_error());
  // Case is folded for ASCII letters only, so these two umlauts stay distinct although Walk and
  // walk collide. Surrounding spaces also count as part of an identifier.
  EXPECT_TRUE(validate_batch_snapshot(batch({job("\xC3\x84"), job("\xC3\xA4")})).has_value());
  EXPECT_TRUE(validate_batch_snapshot(batch({job(" walk"), job("walk")})).has_value());
  EXPECT_TRUE(validate_batch_snapshot(batch({job(repeat("\xC3\xA9", 64))})).has_value());
  EXPECT_EQ(validate_batch_snapshot(batch({job(repeat("\xC3\xA9", 64) + "x")})).error(), ids_error());
  EXPECT_EQ(validate_batch_snapshot(batch({job("a"), job("")})).error(), ids_error());
  // This is a single em space, so an identifier made of Unicode white space counts as empty too.
  EXPECT_EQ(validate_batch_snapshot(batch({job("\xE2\x80\x83")})).error(), ids_error());
}

TEST(ValidateBatchSnapshot, AJobsProjectErrorIsAnsweredAndEndsTheCheck) {
  // The third identifier repeats the first apart from case, but both expected errors belong to the
  // second job. Identifiers are thus compared while walking the jobs, not in a pass of their own
  // beforehand.
  auto b = batch({job("a"), job("b"), job("A")});
  b.jobs[1].snapshot.preview.fps = 0.5;
  b.jobs[1].outputOverride.outputRoot = "";
  EXPECT_EQ(validate_batch_snapshot(b).error(),
            error::new_app_error(ErrorCode::project_malformed, "The project frame rate is invalid."));
  b.jobs[1].snapshot.preview.fps = 12.0;
  EXPECT_EQ(validate_batch_snapshot(b).error().code, ErrorCode::invalid_input);
}

TEST(ValidateBatchSnapshot, Overrides) {
  auto b = batch({job("a"), job("b")});
  // An empty root is refused in an override, although the defaults accept one.
  b.jobs[1].outputOverride.outputRoot = "";
  EXPECT_EQ(validate_batch_snapshot(b).error(),
            error::new_app_error(ErrorCode::invalid_input, "A project path is invalid."));
  b.jobs[1].outputOverride.outputRoot = "/out";
  // The same excess length that yields the defaults error in the shared defaults yields the
  // template message here.
  b.jobs[1].outputOverride.namingTemplate = repeat("a", 241);
  EXPECT_EQ(validate_batch_snapshot(b).error(), template_error(kTemplateLength));
  b.jobs[1].outputOverride.namingTemplate = "{date";
  EXPECT_EQ(validate_batch_snapshot(b).error(),
            template_error("The naming template contains an unclosed token."));
  b.jobs[1].outputOverride.namingTemplate = "{date}";
  EXPECT_TRUE(validate_batch_snapshot(b).has_value());
}

}  // namespace
}  // namespace velloquin::batch
