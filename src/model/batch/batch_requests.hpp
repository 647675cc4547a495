#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "json/value.hpp"
#include "model/batch/batch_snapshot.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/read_result.hpp"
#include "model/requests/project_stamp.hpp"

// The arguments of save_batch, run_batch and preflight_batch. The requests skip keys
// they do not declare; the batch snapshot inside refuses them.
namespace velloquin::model {

struct SaveBatchRequest {
  // The batch file; the store gives it the "velloquin-batch" extension.
  std::string path{};
  BatchSnapshot snapshot{};
  std::optional<ProjectStamp> expectedStamp{};
  bool overwriteExternal{};
  std::optional<std::string> createdAt{};

  friend bool operator==(const SaveBatchRequest&, const SaveBatchRequest&) = default;
};

struct RunBatchRequest {
  // Registered as the job identifier of the run, for cancel_job.
  std::string runId{};
  BatchSnapshot snapshot{};
  // The user has seen the preflight's warnings and runs anyway.
  bool confirmWarnings{};

  friend bool operator==(const RunBatchRequest&, const RunBatchRequest&) = default;
};

template <>
struct RecordTraits<SaveBatchRequest> {
  static constexpr std::string_view name = "SaveBatchRequest";
  static constexpr auto fields = std::make_tuple(
      engine::field("path", &SaveBatchRequest::path), engine::field("snapshot", &SaveBatchRequest::snapshot),
      engine::field("expectedStamp", &SaveBatchRequest::expectedStamp),
      engine::field("overwriteExternal", &SaveBatchRequest::overwriteExternal),
      engine::field("createdAt", &SaveBatchRequest::createdAt));
};

template <>
struct RecordTraits<RunBatchRequest> {
  static constexpr std::string_view name = "RunBatchRequest";
  static constexpr auto fields = std::make_tuple(
      engine::field("runId", &RunBatchRequest::runId), engine::field("snapshot", &RunBatchRequest::snapshot),
      engine::field("confirmWarnings", &RunBatchRequest::confirmWarnings));
};

// The `request` argument of save_batch and run_batch, and the `snapshot` argument of
// preflight_batch; `payload` is null when the call carried raw bytes, and the error is
// the whole reply ("invalid args `<key>` for command `<command>`: <reason>").
ReadResult<SaveBatchRequest> read_save_batch_request(std::string_view command, const json::Value* payload);
ReadResult<RunBatchRequest> read_run_batch_request(std::string_view command, const json::Value* payload);
ReadResult<BatchSnapshot> read_preflight_batch_snapshot(std::string_view command, const json::Value* payload);

}  // namespace velloquin::model
