#include "model/batch/batch_requests.hpp"

#include "model/binding/bind_argument.hpp"

namespace velloquin::model {

engine::ReadResult<SaveBatchRequest> read_save_batch_request(std::string_view command,
                                                             const json::Value* payload) {
  return bind_argument<SaveBatchRequest>(command, "request", payload);
}

engine::ReadResult<RunBatchRequest> read_run_batch_request(std::string_view command,
                                                           const json::Value* payload) {
  return bind_argument<RunBatchRequest>(command, "request", payload);
}

engine::ReadResult<BatchSnapshot> read_preflight_batch_snapshot(std::string_view command,
                                                                const json::Value* payload) {
  return bind_argument<BatchSnapshot>(command, "snapshot", payload);
}

}  // namespace velloquin::model
