/*
 * Both readers pass their command and payload to the same binder under the same key, and differ in
 * the record type they ask for.
 */
#include "model/project/project_requests.hpp"

#include "model/binding/bind_argument.hpp"
#include "model/requests/request_readers.hpp"

namespace velloquin::model {

ReadResult<SaveProjectRequest> read_save_project_request(std::string_view command,
                                                         const json::Value* payload) {
  // A null payload goes on as it is; bind_argument answers for it.
  return bind_argument<SaveProjectRequest>(command, kRequestKey, payload);
}

ReadResult<RelinkProjectRequest> read_relink_project_request(std::string_view command,
                                                             const json::Value* payload) {
  return bind_argument<RelinkProjectRequest>(command, kRequestKey, payload);
}

}  // namespace velloquin::model
