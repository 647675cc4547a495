#include "model/project/project_requests.hpp"

#include "model/binding/bind_argument.hpp"

namespace velloquin::model {

engine::ReadResult<SaveProjectRequest> read_save_project_request(std::string_view command,
                                                                 const json::Value* payload) {
  return bind_argument<SaveProjectRequest>(command, "request", payload);
}

engine::ReadResult<RelinkProjectRequest> read_relink_project_request(std::string_view command,
                                                                     const json::Value* payload) {
  return bind_argument<RelinkProjectRequest>(command, "request", payload);
}

}  // namespace velloquin::model
