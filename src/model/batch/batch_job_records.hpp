#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "error/app_error.hpp"
#include "model/engine/descriptor.hpp"
#include "model/enum_text.hpp"
#include "model/results/export_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// What the preflight and the run of a batch report per job, and the payload of the
// batch progress event. Written only, always compact.
namespace velloquin::model {

enum class BatchJobState : std::uint8_t {
  queued,
  validating,
  ready,
  running,
  completed,
  failed,
  cancelled,
  skipped
};

inline constexpr std::array<EnumText<BatchJobState>, 8> kBatchJobStateTexts{{
    {BatchJobState::queued, "queued"},
    {BatchJobState::validating, "validating"},
    {BatchJobState::ready, "ready"},
    {BatchJobState::running, "running"},
    {BatchJobState::completed, "completed"},
    {BatchJobState::failed, "failed"},
    {BatchJobState::cancelled, "cancelled"},
    {BatchJobState::skipped, "skipped"},
}};

template <>
struct EnumTraits<BatchJobState> {
  static constexpr std::string_view type_name = "BatchJobState";
  static constexpr std::span<const EnumText<BatchJobState>> texts = kBatchJobStateTexts;
};

static_assert(lists_variants_in_order(kBatchJobStateTexts));

enum class BatchIssueSeverity : std::uint8_t { error, warning };

inline constexpr std::array<EnumText<BatchIssueSeverity>, 2> kBatchIssueSeverityTexts{{
    {BatchIssueSeverity::error, "error"},
    {BatchIssueSeverity::warning, "warning"},
}};

template <>
struct EnumTraits<BatchIssueSeverity> {
  static constexpr std::string_view type_name = "BatchIssueSeverity";
  static constexpr std::span<const EnumText<BatchIssueSeverity>> texts = kBatchIssueSeverityTexts;
};

static_assert(lists_variants_in_order(kBatchIssueSeverityTexts));

// One finding of the preflight about one job.
struct BatchPreflightIssue {
  // The preflight's own issue code, or the text of the ErrorCode a job check returned.
  std::string code{};
  // An error blocks the run; a warning needs the user's confirmation.
  BatchIssueSeverity severity{};
  std::string message{};

  friend bool operator==(const BatchPreflightIssue&, const BatchPreflightIssue&) = default;
};

// The outputs one job will produce.
struct BatchOutputPlan {
  std::string jobId{};
  std::string baseName{};
  std::string destinationPath{};
  std::string metadataPath{};
  // Present when the job exports a sheet.
  std::optional<std::string> sheetPath{};
  // Present when the job exports frames.
  std::optional<std::string> framesDirectory{};
  // Set by the preflight's collision handling.
  bool skip{};
  bool replace{};

  friend bool operator==(const BatchOutputPlan&, const BatchOutputPlan&) = default;
};

struct BatchJobPreflight {
  std::string jobId{};
  // failed when one of the issues is an error, ready otherwise.
  BatchJobState state{};
  std::vector<BatchPreflightIssue> issues{};
  // Absent when the job's checks stopped before its outputs could be planned.
  std::optional<BatchOutputPlan> outputPlan{};
  std::uint64_t expectedFrames{};
  std::uint64_t estimatedTemporaryBytes{};

  friend bool operator==(const BatchJobPreflight&, const BatchJobPreflight&) = default;
};

// The error of a failed job, or of one cancelled while it ran. A run keeps only the
// code and the message of the job's AppError; its detail is written as null.
struct BatchJobError {
  ErrorCode code = ErrorCode::internal;
  std::string message{};

  static BatchJobError of(const AppError& error) { return BatchJobError{error.code, error.message}; }

  friend bool operator==(const BatchJobError&, const BatchJobError&) = default;
};

// {"code":...,"message":...,"detail":null}
void write_json_value(json::Writer& w, const BatchJobError& error);

// The outcome of one job of a run.
struct BatchJobRunResult {
  std::string jobId{};
  // completed, failed, cancelled or skipped.
  BatchJobState state{};
  // The installed outputs of a completed job.
  std::optional<ExportResult> output{};
  std::optional<BatchJobError> error{};

  friend bool operator==(const BatchJobRunResult&, const BatchJobRunResult&) = default;
};

// The payload of "velloquin://batch-progress".
struct BatchProgressEvent {
  std::string runId{};
  std::string jobId{};
  // Counted from 0.
  std::uint64_t jobIndex{};
  std::uint64_t totalJobs{};
  BatchJobState state{};
  // "inspect", "extract", "export", "complete" or "failed".
  std::string stage{};
  std::uint64_t completed{};
  std::uint64_t total{};
  double percent{};
  std::string message{};

  friend bool operator==(const BatchProgressEvent&, const BatchProgressEvent&) = default;
};

inline constexpr std::string_view kBatchProgressEventName = "velloquin://batch-progress";

template <>
struct RecordTraits<BatchPreflightIssue> {
  static constexpr std::string_view name = "BatchPreflightIssue";
  static constexpr auto fields = std::make_tuple(engine::field("code", &BatchPreflightIssue::code),
                                                 engine::field("severity", &BatchPreflightIssue::severity),
                                                 engine::field("message", &BatchPreflightIssue::message));
};

template <>
struct RecordTraits<BatchOutputPlan> {
  static constexpr std::string_view name = "BatchOutputPlan";
  static constexpr auto fields = std::make_tuple(
      engine::field("jobId", &BatchOutputPlan::jobId), engine::field("baseName", &BatchOutputPlan::baseName),
      engine::field("destinationPath", &BatchOutputPlan::destinationPath),
      engine::field("metadataPath", &BatchOutputPlan::metadataPath),
      engine::field("sheetPath", &BatchOutputPlan::sheetPath),
      engine::field("framesDirectory", &BatchOutputPlan::framesDirectory),
      engine::field("skip", &BatchOutputPlan::skip), engine::field("replace", &BatchOutputPlan::replace));
};

template <>
struct RecordTraits<BatchJobPreflight> {
  static constexpr std::string_view name = "BatchJobPreflight";
  static constexpr auto fields = std::make_tuple(
      engine::field("jobId", &BatchJobPreflight::jobId), engine::field("state", &BatchJobPreflight::state),
      engine::field("issues", &BatchJobPreflight::issues),
      engine::field("outputPlan", &BatchJobPreflight::outputPlan),
      engine::field("expectedFrames", &BatchJobPreflight::expectedFrames),
      engine::field("estimatedTemporaryBytes", &BatchJobPreflight::estimatedTemporaryBytes));
};

template <>
struct RecordTraits<BatchJobRunResult> {
  static constexpr std::string_view name = "BatchJobRunResult";
  static constexpr auto fields = std::make_tuple(
      engine::field("jobId", &BatchJobRunResult::jobId), engine::field("state", &BatchJobRunResult::state),
      engine::field("output", &BatchJobRunResult::output), engine::field("error", &BatchJobRunResult::error));
};

template <>
struct RecordTraits<BatchProgressEvent> {
  static constexpr std::string_view name = "BatchProgressEvent";
  static constexpr auto fields = std::make_tuple(
      engine::field("runId", &BatchProgressEvent::runId), engine::field("jobId", &BatchProgressEvent::jobId),
      engine::field("jobIndex", &BatchProgressEvent::jobIndex),
      engine::field("totalJobs", &BatchProgressEvent::totalJobs),
      engine::field("state", &BatchProgressEvent::state), engine::field("stage", &BatchProgressEvent::stage),
      engine::field("completed", &BatchProgressEvent::completed),
      engine::field("total", &BatchProgressEvent::total),
      engine::field("percent", &BatchProgressEvent::percent),
      engine::field("message", &BatchProgressEvent::message));
};

// Each record as one compact object at the writer's position.
void serialize_batch_job_preflight(json::Writer& w, const BatchJobPreflight& preflight);
void serialize_batch_job_result(json::Writer& w, const BatchJobRunResult& result);

// The event's payload text.
std::string batch_progress_event_to_json(const BatchProgressEvent& event);

}  // namespace velloquin::model
