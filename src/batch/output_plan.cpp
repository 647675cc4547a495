/*
 * Decides where a job's outputs go and records what was decided, so that later jobs keep clear of
 * it. The root and the template are settled first, since without them there is no name; then the
 * plan is built, its lengths are judged and collisions are resolved. The caller owns the two
 * shared tables, the planned keys and the checked roots, and must pass the same ones for all jobs
 * of a preflight, in job order. The disk is only asked what exists, except by the root check,
 * which creates folders.
 */
#include "batch/output_plan.hpp"

#include <array>

#include "batch/naming_template.hpp"
#include "batch/output_naming.hpp"
#include "batch/output_root.hpp"
#include "batch/preflight_issue.hpp"
#include "batch/text_length.hpp"
#include "platform/file_metadata.hpp"
#include "text/ascii.hpp"
#include "text/lossy_utf8.hpp"

namespace velloquin::batch {
namespace {

using model::BatchOutputPlan;
using model::BatchPreflightIssue;
using model::CollisionPolicy;

// The suffix is added as text and replaces no extension: the base "archive.tar" gives
// "archive.tar.json".
std::string joined(const std::filesystem::path& folder, std::string_view base, std::string_view suffix) {
  return text::lossy_path_text(folder / (std::string(base) + std::string(suffix)));
}

// The plan's paths in the order they are judged and recorded.
std::vector<const std::string*> present_paths(const BatchOutputPlan& plan) {
  // The pointers lead into the plan itself, so they hold only while it lives and is not
  // reassigned.
  std::vector<const std::string*> paths{&plan.metadataPath};
  if (plan.sheetPath) paths.push_back(&*plan.sheetPath);
  if (plan.framesDirectory) paths.push_back(&*plan.framesDirectory);
  return paths;
}

bool exists(std::string_view path) {
  return platform::file_status(std::filesystem::path(std::string(path)), platform::Links::follow).has_value();
}

// One taken path is enough. The outputs of a job share one base name, so a free metadata path does
// not help when the frames folder exists.
bool plan_is_taken(const PlannedOutputKeys& planned, const BatchOutputPlan& plan) {
  for (const std::string* path : present_paths(plan)) {
    if (planned_path_taken(planned, *path)) return true;
  }
  return false;
}

// Each path is judged alone, so one plan can add up to three issues. The frames folder counts by
// its own path, without the files inside it.
void check_path_lengths(const BatchOutputPlan& plan, std::vector<BatchPreflightIssue>& issues) {
  for (const std::string* path : present_paths(plan)) {
    if (auto issue = planned_path_length_issue(*path)) issues.push_back(std::move(*issue));
  }
}

// The first free suffixed plan, or nothing when all are taken.
std::optional<BatchOutputPlan> first_free_suffixed_plan(const model::BatchJobSnapshot& job,
                                                        const std::filesystem::path& folder,
                                                        std::string_view base_name,
                                                        const PlannedOutputKeys& planned) {
  // Both ends are included, which makes 9,999 candidates at most; each may cost up to three file
  // lookups.
  for (std::uint32_t n = kFirstNumericSuffix; n <= kLastNumericSuffix; ++n) {
    BatchOutputPlan candidate =
        build_batch_output_plan(job, folder, std::string(base_name) + "_" + std::to_string(n));
    if (!plan_is_taken(planned, candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::string path_compare_key(std::string_view path) {
  std::string key(path);
  // "Out/Hero.PNG" becomes "out\hero.png". The key serves only for comparison; the plan keeps its
  // paths as built.
  for (char& c : key) c = c == '/' ? '\\' : text::ascii_lower(c);
  return key;
}

std::optional<BatchPreflightIssue> planned_path_length_issue(std::string_view path) {
  const std::size_t units = utf16_length(path);
  // The higher limit is tested first, so a path gets one issue at most: 240 units give none, 241 a
  // warning, 32,000 an error.
  if (units >= kMaxPlannedPathUnits) return error_issue(kPathTooLongIssue);
  if (units > kLongPathWarningUnits) return warning_issue(kLongPathIssue);
  return std::nullopt;
}

BatchOutputPlan build_batch_output_plan(const model::BatchJobSnapshot& job,
                                        const std::filesystem::path& folder, std::string_view base_name) {
  BatchOutputPlan plan;
  plan.jobId = job.id;
  plan.baseName = std::string(base_name);
  plan.destinationPath = text::lossy_path_text(folder);
  plan.metadataPath = joined(folder, base_name, ".json");
  if (job.snapshot.exportSettings.sheet) plan.sheetPath = joined(folder, base_name, ".png");
  if (job.snapshot.exportSettings.sequence) plan.framesDirectory = joined(folder, base_name, "_frames");
  return plan;
}

bool planned_path_taken(const PlannedOutputKeys& planned, std::string_view path) {
  return exists(path) || planned.contains(path_compare_key(path));
}

std::optional<BatchOutputPlan> plan_batch_job_output(const model::BatchJobSnapshot& job,
                                                     const model::BatchDefaults& defaults,
                                                     std::uint64_t job_number, PlannedOutputKeys& planned,
                                                     OutputRootMemo& roots,
                                                     std::vector<BatchPreflightIssue>& issues) {
  const model::BatchOutputOverride& override_ = job.outputOverride;
  // Presence decides, not content: an override that is set but empty still wins over the default.
  const std::string& root = override_.outputRoot ? *override_.outputRoot : defaults.outputRoot;
  const std::string& naming = override_.namingTemplate ? *override_.namingTemplate : defaults.namingTemplate;

  auto memo = roots.find(root);
  // A failed check is kept too, so each later job with this root reports the same error without a
  // new probe. The preflight also reads the growth of this table as a sign that folders may have
  // been made.
  if (memo == roots.end()) memo = roots.emplace(root, check_batch_output_root(root)).first;
  if (!memo->second) {
    issues.push_back(issue_from_error(memo->second.error()));
    // Leaving here or at the two returns below records no keys, so a job without a plan blocks no
    // name for later ones.
    return std::nullopt;
  }
  if (auto valid = validate_naming_template(naming); !valid) {
    issues.push_back(issue_from_error(valid.error()));
    return std::nullopt;
  }
  const std::string raw = render_batch_base_name(naming, job, defaults, job_number);
  auto base = make_safe_base_name(raw);
  if (!base) {
    issues.push_back(issue_from_error(base.error()));
    return std::nullopt;
  }
  if (*base != raw) issues.push_back(warning_issue(kNameSanitizedIssue));

  BatchOutputPlan plan = build_batch_output_plan(job, *memo->second, *base);
  // The lengths judged are those of the plan as named: a numeric suffix that replaces it below is used as
  // it comes, not judged again.
  check_path_lengths(plan, issues);
  std::optional<model::BatchPreflightIssue> collision;
  if (plan_is_taken(planned, plan)) {
    // Skip and replace are set only for a taken plan; a free one keeps both false under every
    // policy. Either flag covers the whole job, even if just one of its paths is taken.
    switch (defaults.collisionPolicy) {
      case CollisionPolicy::ask_before_run:
        collision = error_issue(kCollisionRequiresPolicyIssue);
        break;
      case CollisionPolicy::skip_existing:
        plan.skip = true;
        break;
      case CollisionPolicy::replace_existing:
        plan.replace = true;
        break;
      case CollisionPolicy::numeric_suffix:
        // The suffixed plan replaces the first one whole, so its paths all carry the same number.
        // If none is free, the unsuffixed plan stays and is answered with the error.
        if (auto free = first_free_suffixed_plan(job, *memo->second, *base, planned)) {
          plan = std::move(*free);
        } else {
          collision = error_issue(kOutputCollisionIssue);
        }
        break;
      case CollisionPolicy::fail:
        collision = error_issue(kOutputCollisionIssue);
        break;
    }
  }
  if (collision) issues.push_back(std::move(*collision));
  // Recording must wait until the policy has settled the paths; earlier, the plan would collide
  // with itself. With numeric suffixes and an empty folder, three jobs named "hero" get "hero",
  // "hero_2" and "hero_3", each finding the keys of those before it.
  for (const std::string* path : present_paths(plan)) planned.insert(path_compare_key(*path));
  return plan;
}

}  // namespace velloquin::batch
