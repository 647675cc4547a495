#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "error/app_error.hpp"
#include "model/batch/batch_job_records.hpp"
#include "model/batch/batch_snapshot.hpp"

// Where each job of a batch installs its outputs. Planned in job order during one
// preflight: every plan sees what exists on disk and what the earlier jobs planned.
namespace velloquin::batch {

// A planned path of this many UTF-16 code units or more is refused; one above
// kLongPathWarningUnits draws a warning.
inline constexpr std::size_t kMaxPlannedPathUnits = 32'000;
inline constexpr std::size_t kLongPathWarningUnits = 240;
// The numeric-suffix policy tries "_2" to "_10000".
inline constexpr std::uint32_t kFirstNumericSuffix = 2;
inline constexpr std::uint32_t kLastNumericSuffix = 10'000;

// The path text with "/" replaced by "\" and ASCII capitals lowered: paths that a
// case-insensitive system would take for one file count as one planned output.
std::string path_compare_key(std::string_view path);

// path_too_long (an error) for a path of kMaxPlannedPathUnits or more, long_path (a
// warning) for one above kLongPathWarningUnits, nothing otherwise.
std::optional<model::BatchPreflightIssue> planned_path_length_issue(std::string_view path);

// The compare keys of every path planned so far in one preflight.
using PlannedOutputKeys = std::unordered_set<std::string>;

// The outcome of check_batch_output_root for each root text met in one preflight, so
// that each root is created and probed once. Keyed by the root text exactly as written:
// on a case-sensitive system, roots that only a compare key would call equal are
// different folders, and a job must never be planned into a folder it did not name.
using OutputRootMemo = std::unordered_map<std::string, Result<std::filesystem::path>>;

// The plan of a job's outputs in `folder` under `base_name`: the metadata always, the
// sheet and the frames folder when the job exports them; skip and replace false.
// Touches no file.
model::BatchOutputPlan build_batch_output_plan(const model::BatchJobSnapshot& job,
                                               const std::filesystem::path& folder,
                                               std::string_view base_name);

// Whether something exists at the path (its metadata can be read, links followed), or,
// when that cannot be told, whether an earlier plan took its compare key.
bool planned_path_taken(const PlannedOutputKeys& planned, std::string_view path);

// The output step of one job: the output root (the override's when it has one, checked
// once per root text), the naming template (likewise), the safe base name, the plan, its
// path lengths, and collisions with what exists or was planned earlier, settled by the
// batch's collision policy. Every finding is appended to `issues`; nothing fails as a
// whole. Answers the plan once the name could be made, whatever the issues; the plan's
// paths then stand in `planned`. `job_number` counts from 1.
std::optional<model::BatchOutputPlan> plan_batch_job_output(const model::BatchJobSnapshot& job,
                                                            const model::BatchDefaults& defaults,
                                                            std::uint64_t job_number,
                                                            PlannedOutputKeys& planned, OutputRootMemo& roots,
                                                            std::vector<model::BatchPreflightIssue>& issues);

}  // namespace velloquin::batch
