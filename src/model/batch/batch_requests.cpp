/*
 * Binds the arguments of the batch commands to typed values through one shared binder, whose
 * result or error is returned unchanged.
 */
#include "model/batch/batch_requests.hpp"

#include "model/binding/bind_argument.hpp"
#include "model/requests/request_readers.hpp"

namespace velloquin::model {

ReadResult<SaveBatchRequest> read_save_batch_request(std::string_view command, const json::Value* payload) {
  return bind_argument<SaveBatchRequest>(command, kRequestKey, payload);
}

ReadResult<RunBatchRequest> read_run_batch_request(std::string_view command, const json::Value* payload) {
  return bind_argument<RunBatchRequest>(command, kRequestKey, payload);
}

ReadResult<BatchSnapshot> read_preflight_batch_snapshot(std::string_view command,
                                                        const json::Value* payload) {
  // Binds the bare snapshot under its own key, with no request record around it.
  return bind_argument<BatchSnapshot>(command, "snapshot", payload);
}

}  // namespace velloquin::model
