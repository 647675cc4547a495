#pragma once

#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/batch/batch_job_records.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "model/engine/descriptor.hpp"
#include "model/requests/project_stamp.hpp"
#include "model/uint128.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The answers of the batch commands, each written once as the command's compact reply.
namespace velloquin::model {

struct BatchSaveResult {
  // The canonical path of the saved file, as text.
  std::string batchPath{};
  ProjectStamp stamp{};
  std::string createdAt{};
  std::string modifiedAt{};
  // The request's snapshot, as the request gave it.
  BatchSnapshot snapshot{};

  friend bool operator==(const BatchSaveResult&, const BatchSaveResult&) = default;
};

// The source paths of one job that name no existing file, in the snapshot's order.
struct JobMissingPaths {
  std::string jobId{};
  std::vector<std::string> paths{};

  friend bool operator==(const JobMissingPaths&, const JobMissingPaths&) = default;
};

// One entry per job with a missing source, in batch order; written as one object
// keyed by job id, in that order ({} when nothing is missing).
struct MissingPathsByJob {
  std::vector<JobMissingPaths> jobs{};

  friend bool operator==(const MissingPathsByJob&, const MissingPathsByJob&) = default;
};

void write_json_value(json::Writer& w, const MissingPathsByJob& missing);

struct BatchLoadResult {
  std::string batchPath{};
  ProjectStamp stamp{};
  std::string createdAt{};
  std::string modifiedAt{};
  // The stored batch with its paths made absolute.
  BatchSnapshot snapshot{};
  MissingPathsByJob missingByJob{};

  friend bool operator==(const BatchLoadResult&, const BatchLoadResult&) = default;
};

struct BatchPreflightResult {
  // One per job, in batch order.
  std::vector<BatchJobPreflight> jobs{};
  std::uint64_t blockingErrorCount{};
  std::uint64_t warningCount{};
  // On a monotonic clock.
  UInt128 elapsedMs{};

  friend bool operator==(const BatchPreflightResult&, const BatchPreflightResult&) = default;
};

struct BatchRunResult {
  std::string runId{};
  // One per job, in batch order.
  std::vector<BatchJobRunResult> jobs{};
  std::uint64_t completed{};
  std::uint64_t failed{};
  std::uint64_t cancelled{};
  std::uint64_t skipped{};
  // From the start of the run, its preflight included, to the end of its last job.
  UInt128 elapsedMs{};

  friend bool operator==(const BatchRunResult&, const BatchRunResult&) = default;
};

template <>
struct RecordTraits<BatchSaveResult> {
  static constexpr std::string_view name = "BatchSaveResult";
  static constexpr auto fields = std::make_tuple(engine::field("batchPath", &BatchSaveResult::batchPath),
                                                 engine::field("stamp", &BatchSaveResult::stamp),
                                                 engine::field("createdAt", &BatchSaveResult::createdAt),
                                                 engine::field("modifiedAt", &BatchSaveResult::modifiedAt),
                                                 engine::field("snapshot", &BatchSaveResult::snapshot));
};

template <>
struct RecordTraits<BatchLoadResult> {
  static constexpr std::string_view name = "BatchLoadResult";
  static constexpr auto fields =
      std::make_tuple(engine::field("batchPath", &BatchLoadResult::batchPath),
                      engine::field("stamp", &BatchLoadResult::stamp),
                      engine::field("createdAt", &BatchLoadResult::createdAt),
                      engine::field("modifiedAt", &BatchLoadResult::modifiedAt),
                      engine::field("snapshot", &BatchLoadResult::snapshot),
                      engine::field("missingByJob", &BatchLoadResult::missingByJob));
};

template <>
struct RecordTraits<BatchPreflightResult> {
  static constexpr std::string_view name = "BatchPreflightResult";
  static constexpr auto fields =
      std::make_tuple(engine::field("jobs", &BatchPreflightResult::jobs),
                      engine::field("blockingErrorCount", &BatchPreflightResult::blockingErrorCount),
                      engine::field("warningCount", &BatchPreflightResult::warningCount),
                      engine::field("elapsedMs", &BatchPreflightResult::elapsedMs));
};

template <>
struct RecordTraits<BatchRunResult> {
  static constexpr std::string_view name = "BatchRunResult";
  static constexpr auto fields = std::make_tuple(engine::field("runId", &BatchRunResult::runId),
                                                 engine::field("jobs", &BatchRunResult::jobs),
                                                 engine::field("completed", &BatchRunResult::completed),
                                                 engine::field("failed", &BatchRunResult::failed),
                                                 engine::field("cancelled", &BatchRunResult::cancelled),
                                                 engine::field("skipped", &BatchRunResult::skipped),
                                                 engine::field("elapsedMs", &BatchRunResult::elapsedMs));
};

// The compact replies.
std::string batch_save_result_to_json(const BatchSaveResult& result);
std::string batch_load_result_to_json(const BatchLoadResult& result);
std::string batch_preflight_result_to_json(const BatchPreflightResult& result);
std::string batch_run_result_to_json(const BatchRunResult& result);

}  // namespace velloquin::model
