/*
 * Checks how a batch job becomes a plan of output paths, and which issues the preflight reports on
 * the way. Each call to plan() chooses the root and template, renders and cleans the name, judges
 * path lengths and applies the collision policy. It then adds the chosen paths to the planned
 * keys. Those keys and the remembered roots last from one call to the next within a test, which is
 * how a job sees the claims of earlier ones, while the issues start afresh. Planning may create
 * the output root but writes no outputs.
 */
#include "batch/output_plan.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "batch/output_root.hpp"
#include "batch/text_length.hpp"
#include "platform/canonical_path.hpp"
#include "support/scratch_env.hpp"

namespace velloquin::batch {
namespace {

using model::BatchIssueSeverity;
using model::BatchJobSnapshot;
using model::BatchOutputPlan;
using model::BatchPreflightIssue;
using model::CollisionPolicy;

// With both flags set a job plans three paths: metadata, sheet and frames folder. The sequence
// flag stands for the frames folder, and metadata is planned even when both are off.
BatchJobSnapshot make_job(std::string id, std::string source, bool sequence = true, bool sheet = true) {
  BatchJobSnapshot job;
  job.id = std::move(id);
  job.snapshot.source.paths = {std::move(source)};
  job.snapshot.exportSettings.sequence = sequence;
  job.snapshot.exportSettings.sheet = sheet;
  return job;
}

// Keeps order and repeats, so tests can check which issue comes first and how many paths drew the
// same one.
std::vector<std::string> codes(const std::vector<BatchPreflightIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& issue : issues) out.push_back(issue.code);
  return out;
}

// What each policy makes of a job whose "walk" outputs are taken.
struct PolicyCase {
  CollisionPolicy policy;
  // An empty list means that the policy settles the collision by itself. The two policies that
  // report an issue still return a plan, under the unchanged name.
  std::vector<std::string> codes;
  std::string base;
  bool skip;
  bool replace;
};

const PolicyCase kPolicyCases[] = {
    {CollisionPolicy::ask_before_run, {"collision_requires_policy"}, "walk", false, false},
    {CollisionPolicy::skip_existing, {}, "walk", true, false},
    {CollisionPolicy::replace_existing, {}, "walk", false, true},
    {CollisionPolicy::numeric_suffix, {}, "walk_2", false, false},
    {CollisionPolicy::fail, {"output_collision"}, "walk", false, false},
};

class OutputPlan : public testing::ScratchEnvTest {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(out_);
    // Plans hold resolved paths while the defaults hold the plain text, so the expected values
    // need this second form.
    canonical_out_ = *platform::canonicalize(out_);
    defaults_.outputRoot = out_.string();
    defaults_.namingTemplate = "{source}";
    defaults_.frozenDate = "2024-05-01";
  }

  // Only the issues are cleared here. A test that plans the same name again on purpose has to
  // clear planned_ itself, or the earlier call's keys count as taken.
  std::optional<BatchOutputPlan> plan(const BatchJobSnapshot& job, std::uint64_t number = 1) {
    issues_.clear();
    return plan_batch_job_output(job, defaults_, number, planned_, roots_, issues_);
  }

  // Gives the path text a plan is expected to hold, so it starts from the resolved folder.
  std::string in_out(const std::string& name) const { return (canonical_out_ / name).string(); }

  std::filesystem::path out_ = scratch_.path() / "out";
  std::filesystem::path canonical_out_;
  model::BatchDefaults defaults_;
  // The paths claimed so far, in their comparison form. A name in here is taken even if nothing
  // exists on disk.
  PlannedOutputKeys planned_;
  // Remembers the outcome of checking each root text, failures included.
  OutputRootMemo roots_;
  std::vector<BatchPreflightIssue> issues_;
};

TEST_F(OutputPlan, PlansEveryExportedOutputInTheCanonicalRoot) {
  const auto full = plan(make_job("a", "/clips/walk.mp4"));
  ASSERT_TRUE(full.has_value());
  EXPECT_TRUE(issues_.empty());
  EXPECT_EQ(*full, (BatchOutputPlan{"a", "walk", canonical_out_.string(), in_out("walk.json"),
                                    in_out("walk.png"), in_out("walk_frames"), false, false}));

  const auto metadata_only = plan(make_job("b", "/clips/run.mp4", false, false));
  ASSERT_TRUE(metadata_only.has_value());
  EXPECT_EQ(metadata_only->metadataPath, in_out("run.json"));
  EXPECT_EQ(metadata_only->sheetPath, std::nullopt);
  EXPECT_EQ(metadata_only->framesDirectory, std::nullopt);
  // Four keys from two jobs: three for the full one and one for the metadata-only one. An output
  // that is not exported claims no path.
  EXPECT_EQ(planned_, (PlannedOutputKeys{
                          path_compare_key(in_out("walk.json")), path_compare_key(in_out("walk.png")),
                          path_compare_key(in_out("walk_frames")), path_compare_key(in_out("run.json"))}));
}

TEST_F(OutputPlan, TheOverrideChoosesRootAndTemplateApart) {
  const auto other = scratch_.path() / "other" / "deeper";
  auto job = make_job("a", "/clips/walk.mp4");
  // Only the root is overridden, so the template still comes from the defaults. The folder and its
  // parent do not exist yet, and planning creates both.
  job.outputOverride.outputRoot = other.string();
  const auto by_root = plan(job);
  ASSERT_TRUE(by_root.has_value());
  EXPECT_TRUE(std::filesystem::is_directory(other));
  EXPECT_EQ(by_root->destinationPath, platform::canonicalize(other)->string());
  EXPECT_EQ(by_root->baseName, "walk");

  // The reverse case: without a root of its own the job goes back to the default one. With no
  // project name and job number 4, the template gives "project_4_2024-05-01".
  job.outputOverride = {std::nullopt, "{project}_{index}_{date}"};
  const auto by_template = plan(job, 4);
  ASSERT_TRUE(by_template.has_value());
  EXPECT_EQ(by_template->destinationPath, canonical_out_.string());
  EXPECT_EQ(by_template->baseName, "project_4_2024-05-01");
}

TEST_F(OutputPlan, SanitisingWarnsAndUnusableNamesStopThePlan) {
  auto job = make_job("a", "/clips/walk.mp4");
  job.projectName = "tab\there";
  defaults_.namingTemplate = "{project}";
  // A cleaned name costs a warning but does not stop the plan.
  const auto sanitized = plan(job);
  ASSERT_TRUE(sanitized.has_value());
  EXPECT_EQ(sanitized->baseName, "tab_here");
  ASSERT_EQ(issues_.size(), 1u);
  EXPECT_EQ(issues_[0],
            (BatchPreflightIssue{"name_sanitized", BatchIssueSeverity::warning,
                                 "Unsafe Windows filename characters were replaced deterministically."}));

  // The length of 8 counts the NUL between "nul" and "here", which the literal alone would end at.
  // Such a character is refused, not replaced like the tab above.
  job.projectName = std::string("nul\0here", 8);
  EXPECT_EQ(plan(job), std::nullopt);
  EXPECT_EQ(issues_,
            (std::vector<BatchPreflightIssue>{{"batch_output_unsafe", BatchIssueSeverity::error,
                                               "An output name contains an invalid control character."}}));

  // The project name still holds the NUL, yet only the template's issue appears: the template is
  // judged before any name is made from it.
  job.outputOverride.namingTemplate = "{name}";
  EXPECT_EQ(plan(job), std::nullopt);
  EXPECT_EQ(issues_,
            (std::vector<BatchPreflightIssue>{{"batch_output_unsafe", BatchIssueSeverity::error,
                                               "The naming template contains an unsupported token."}}));
}

TEST_F(OutputPlan, ARootThatCannotBeUsedIsAnIssueOfEveryJobThatNamesIt) {
  testing::write_text(scratch_.path() / "file", "x");
  const struct {
    std::string root;
    BatchPreflightIssue issue;
  } cases[] = {
      {"   ", {"invalid_input", BatchIssueSeverity::error, "A project path is invalid."}},
      {"", {"invalid_input", BatchIssueSeverity::error, "A project path is invalid."}},
      {(scratch_.path() / "file").string(),
       {"access_denied", BatchIssueSeverity::error, "The batch output folder could not be created."}},
      {(scratch_.path() / "file" / "below").string(),
       {"access_denied", BatchIssueSeverity::error, "The batch output folder could not be created."}},
      // Not even root may create files here.
      {"/sys", {"access_denied", BatchIssueSeverity::error, "The batch output folder is not writable."}},
  };
  for (const auto& c : cases) {
    defaults_.outputRoot = c.root;
    // The second job gets its answer from the remembered root, and it must carry the same issue as
    // the first, or only one job would show why it cannot run.
    for (std::uint64_t number : {1, 2}) {
      EXPECT_EQ(plan(make_job("j" + std::to_string(number), "/clips/walk.mp4"), number), std::nullopt)
          << c.root;
      EXPECT_EQ(issues_, std::vector<BatchPreflightIssue>{c.issue}) << c.root;
    }
  }
  // A job whose root fails claims no paths, so it cannot cause collisions for later jobs.
  EXPECT_TRUE(planned_.empty());
}

TEST_F(OutputPlan, EachRootTextIsCheckedOnce) {
  const auto root = scratch_.path() / "made";
  defaults_.outputRoot = root.string();
  ASSERT_TRUE(plan(make_job("a", "/clips/a.mp4")).has_value());
  // With the folder gone, a second check would create it again. That it stays missing below shows
  // that the first outcome was reused.
  ASSERT_TRUE(std::filesystem::remove(root));
  // The outcome of the first check stands for the rest of the preflight.
  ASSERT_TRUE(plan(make_job("b", "/clips/b.mp4")).has_value());
  EXPECT_FALSE(std::filesystem::exists(root));
  EXPECT_EQ(roots_.size(), 1u);
}

TEST_F(OutputPlan, RootsThatDifferOnlyInLetterCaseAreDifferentFolders) {
  const auto lower = scratch_.path() / "out";
  const auto upper = scratch_.path() / "OUT";
  auto first = make_job("a", "/clips/a.mp4");
  first.outputOverride.outputRoot = lower.string();
  // The sources have different names because output keys do ignore letter case: the same name in
  // both folders would give equal keys and count as a collision.
  auto second = make_job("b", "/clips/b.mp4");
  second.outputOverride.outputRoot = upper.string();
  const auto a = plan(first, 1);
  const auto b = plan(second, 2);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->destinationPath, platform::canonicalize(lower)->string());
  EXPECT_EQ(b->destinationPath, platform::canonicalize(upper)->string());
  EXPECT_TRUE(std::filesystem::is_directory(upper));
}

TEST_F(OutputPlan, NoProbeFileIsLeftBehind) {
  // The first root exists and the second has to be created, so both ways through the check are
  // covered.
  ASSERT_TRUE(check_batch_output_root(out_.string()).has_value());
  ASSERT_TRUE(check_batch_output_root((out_ / "a" / "b").string()).has_value());
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(out_)) {
    entries.push_back(std::filesystem::relative(entry.path(), out_).string());
  }
  std::sort(entries.begin(), entries.end());
  // The created folders stay, since they are the output root itself. Any file left from the
  // writing test would show up in this list.
  EXPECT_EQ(entries, (std::vector<std::string>{"a", "a/b"}));
}

TEST_F(OutputPlan, CollisionPoliciesAgainstAnExistingOutput) {
  // Only the sheet's path is taken, and that is enough to make the whole job collide.
  testing::write_text(out_ / "walk.png", "x");
  for (const PolicyCase& c : kPolicyCases) {
    // The previous round claimed the same paths, which would add a second source of collisions to
    // the file on disk.
    planned_.clear();
    defaults_.collisionPolicy = c.policy;
    const auto result = plan(make_job("a", "/clips/walk.mp4"));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(codes(issues_), c.codes) << static_cast<int>(c.policy);
    EXPECT_EQ(result->baseName, c.base);
    EXPECT_EQ(result->skip, c.skip);
    EXPECT_EQ(result->replace, c.replace);
    // Holds for every policy, the skipping and failing ones included: the final metadata path is
    // claimed, with its suffix if it has one.
    EXPECT_TRUE(planned_.contains(path_compare_key(result->metadataPath)));
  }
  defaults_.collisionPolicy = CollisionPolicy::ask_before_run;
  planned_.clear();
  EXPECT_EQ(plan(make_job("a", "/clips/walk.mp4", true, false))->baseName, "walk");
  EXPECT_TRUE(issues_.empty()) << "a sheet that is not exported collides with nothing";
}

TEST_F(OutputPlan, CollisionPoliciesAgainstAnEarlierJobsPlan) {
  // Nothing is written to disk in this test, so each collision comes from the first job's claimed
  // keys.
  for (const PolicyCase& c : kPolicyCases) {
    planned_.clear();
    defaults_.collisionPolicy = c.policy;
    const auto first = plan(make_job("a", "/clips/walk.mp4"), 1);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(issues_.empty());
    // A different letter case names the same planned output.
    const auto second = plan(make_job("b", "/other/WALK.mov"), 2);
    ASSERT_TRUE(second.has_value());
    EXPECT_EQ(codes(issues_), c.codes);
    // The comparison ignores case, but the second job keeps its own spelling, so the suffix gives
    // "WALK_2".
    EXPECT_EQ(second->baseName, c.base == "walk" ? "WALK" : "WALK_2");
    EXPECT_EQ(second->skip, c.skip);
    EXPECT_EQ(second->replace, c.replace);
  }
}

TEST_F(OutputPlan, PlansOfSkippedAndFailedJobsStillTakeTheirPaths) {
  for (CollisionPolicy policy : {CollisionPolicy::skip_existing, CollisionPolicy::ask_before_run}) {
    planned_.clear();
    defaults_.collisionPolicy = policy;
    testing::write_text(out_ / "walk.png", "x");
    // The file on disk makes this job skip or report a collision, depending on the policy, but it
    // claims its three paths in both cases.
    ASSERT_TRUE(plan(make_job("a", "/clips/walk.mp4", true, true), 1).has_value());
    std::filesystem::remove(out_ / "walk.png");
    // Only the planned keys know of walk.json now.
    const auto later = plan(make_job("b", "/clips/walk.mov", false, false), 2);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->skip, policy == CollisionPolicy::skip_existing);
    EXPECT_EQ(codes(issues_), policy == CollisionPolicy::skip_existing
                                  ? std::vector<std::string>{}
                                  : std::vector<std::string>{"collision_requires_policy"});
  }
}

TEST_F(OutputPlan, NumericSuffixSkipsEveryTakenCandidate) {
  defaults_.collisionPolicy = CollisionPolicy::numeric_suffix;
  // "walk" is taken through its metadata and "walk_2" through its sheet. One taken path rules out
  // a candidate, even though walk_2.json is free, and the suffix moves on to 3 for all outputs
  // together.
  testing::write_text(out_ / "walk.json", "x");
  testing::write_text(out_ / "walk_2.png", "x");
  const auto result = plan(make_job("a", "/clips/walk.mp4", false, true));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->baseName, "walk_3");
  EXPECT_EQ(result->metadataPath, in_out("walk_3.json"));
  EXPECT_EQ(result->sheetPath, in_out("walk_3.png"));
  EXPECT_TRUE(issues_.empty());
}

TEST_F(OutputPlan, NumericSuffixGivesUpAfterTheLastCandidate) {
  defaults_.collisionPolicy = CollisionPolicy::numeric_suffix;
  testing::write_text(out_ / "walk.json", "x");
  // Fills suffixes 2 to 10000 through the keys, which spares the test from creating 9,999 files.
  for (int n = 2; n <= 10'000; ++n)
    planned_.insert(path_compare_key(in_out("walk_" + std::to_string(n) + ".json")));
  const auto result = plan(make_job("a", "/clips/walk.mp4", false, false));
  ASSERT_TRUE(result.has_value());
  // When no suffix is free the plan keeps its original name and reports the collision as an error.
  EXPECT_EQ(result->baseName, "walk");
  EXPECT_EQ(codes(issues_), std::vector<std::string>{"output_collision"});
  // Frees just the last candidate, which proves that 10000 itself is still tried.
  planned_.erase(path_compare_key(in_out("walk_10000.json")));
  EXPECT_EQ(plan(make_job("a", "/clips/walk.mp4", false, false))->baseName, "walk_10000");
}

TEST_F(OutputPlan, PathLengthsAreJudgedOneByOne) {
  const auto units = [](std::size_t n) { return std::string(n, 'a'); };
  // The limits lie between 240 and 241 for the warning, and between 31,999 and 32,000 for the
  // error. The error takes the warning's place instead of adding to it.
  EXPECT_EQ(planned_path_length_issue(units(240)), std::nullopt);
  EXPECT_EQ(planned_path_length_issue(units(241)),
            (BatchPreflightIssue{"long_path", BatchIssueSeverity::warning,
                                 "A planned output path may exceed compatibility limits in other tools."}));
  EXPECT_EQ(planned_path_length_issue(units(31'999))->code, "long_path");
  EXPECT_EQ(planned_path_length_issue(units(32'000)),
            (BatchPreflightIssue{"path_too_long", BatchIssueSeverity::error,
                                 "A planned output exceeds Velloquin's Windows path safety limit."}));
  // A character beyond U+FFFF is two UTF-16 units; one below it is one, whatever its bytes.
  std::string wide;
  // 120 characters of four bytes are 480 bytes but 240 units, just within the limit. The two-byte
  // character added at the end counts as one unit and makes it 241.
  for (int i = 0; i < 120; ++i) wide += "\xF0\x9F\x98\x80";
  EXPECT_EQ(utf16_length(wide), 240u);
  EXPECT_EQ(planned_path_length_issue(wide), std::nullopt);
  EXPECT_EQ(planned_path_length_issue(wide + "\xC3\xA9")->code, "long_path");
}

TEST_F(OutputPlan, EachPlannedPathDrawsItsOwnLengthIssue) {
  // The extra one is the separator. Bytes stand for UTF-16 units here, which holds as long as the
  // scratch path is plain ASCII.
  const std::size_t folder_units = canonical_out_.string().size() + 1;
  // Keeps the subtraction below from wrapping around, as the sizes are unsigned. It also leaves
  // room for a real name.
  ASSERT_LT(folder_units, 200u);
  // The metadata path is 241 units, the sheet 240 and the frames folder 243.
  auto job = make_job("a", "/clips/" + std::string(241 - folder_units - 5, 'n') + ".mp4");
  const auto result = plan(job);
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(utf16_length(result->metadataPath), 241u);
  EXPECT_EQ(utf16_length(*result->sheetPath), 240u);
  // Two warnings for three paths, as the sheet stays within the limit. The issue does not say
  // which path drew it.
  EXPECT_EQ(codes(issues_), (std::vector<std::string>{"long_path", "long_path"}));
}

TEST_F(OutputPlan, OnlyThePlanAsNamedIsLengthCheckedNotItsNumericSuffix) {
  defaults_.collisionPolicy = CollisionPolicy::numeric_suffix;
  const std::size_t folder_units = canonical_out_.string().size() + 1;
  // A metadata path of 240 units as named passes silently, though its suffixed form has 242.
  const std::string base(240 - folder_units - 5, 'n');
  // Takes the unsuffixed name, so the plan has to move on to "_2", which adds two units.
  testing::write_text(out_ / (base + ".json"), "x");
  const auto result = plan(make_job("a", "/clips/" + base + ".mp4", false, false));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->baseName, base + "_2");
  EXPECT_EQ(utf16_length(result->metadataPath), 242u);
  EXPECT_TRUE(issues_.empty());

  // One of 241 as named draws its warning, though the suffix resolves the collision.
  testing::write_text(out_ / (base + "n.json"), "x");
  const auto longer = plan(make_job("a", "/clips/" + base + "n.mp4", false, false));
  ASSERT_TRUE(longer.has_value());
  // The suffixed path is longer still, at 243 units, but it is the check of the name before the
  // suffix that gives the one warning.
  EXPECT_EQ(longer->baseName, base + "n_2");
  EXPECT_EQ(codes(issues_), std::vector<std::string>{"long_path"});

  // With the fail policy the warning comes before the collision's error.
  defaults_.collisionPolicy = CollisionPolicy::fail;
  // Only the issues matter here, so the returned plan is dropped.
  plan(make_job("a", "/clips/" + base + "n.mp4", false, false));
  EXPECT_EQ(codes(issues_), (std::vector<std::string>{"long_path", "output_collision"}));
}

TEST_F(OutputPlan, ANameLongerThanThisSystemAllowsIsStillPlanned) {
  // 240 characters of two bytes each: the name alone passes 255 bytes, which only writing it would refuse.
  std::string base;
  for (int i = 0; i < 240; ++i) base += "\xC3\xA9";
  const auto result = plan(make_job("a", "/clips/" + base + ".mp4"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->baseName, base);
  // Each path holds 240 characters plus the folder and an ending, so all three exceed 240 units.
  // There is no collision issue: a lookup of a name too long for the file system does not count as
  // a taken path.
  EXPECT_EQ(codes(issues_), (std::vector<std::string>{"long_path", "long_path", "long_path"}));
  EXPECT_TRUE(std::filesystem::is_empty(out_));
}

TEST(PathCompareKey, FoldsSlashesAndAsciiCapitalsOnly) {
  // Slashes become backslashes and A to Z become small letters, so both spellings of a Windows
  // path compare equal. Other letters keep their bytes, as the two-byte capital below shows. The
  // result serves for comparison, not for opening a file.
  EXPECT_EQ(path_compare_key("D:/Out/Walk.JSON"), "d:\\out\\walk.json");
  EXPECT_EQ(path_compare_key("/\xC3\x84/x"), "\\\xC3\x84\\x");
  EXPECT_EQ(path_compare_key("a\\B"), "a\\b");
}

}  // namespace
}  // namespace velloquin::batch
