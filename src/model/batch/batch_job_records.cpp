/*
 * Writes the per-job records and the progress event as JSON, leaving the layout to their field
 * descriptors except for the job error.
 */
#include "model/batch/batch_job_records.hpp"

#include "error/app_error_json.hpp"
#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {

// Written by hand because "detail" has no member in BatchJobError that a descriptor could point
// to.
void write_json_value(json::Writer& w, const BatchJobError& error) {
  w.begin_object();
  w.member("code", error.code);
  w.member("message", error.message);
  w.null_member("detail");
  w.end_object();
}

void serialize_batch_job_preflight(json::Writer& w, const BatchJobPreflight& preflight) {
  engine::write_record(w, preflight);
}

void serialize_batch_job_result(json::Writer& w, const BatchJobRunResult& result) {
  engine::write_record(w, result);
}

std::string batch_progress_event_to_json(const BatchProgressEvent& event) {
  return to_compact_json(event);
}

}  // namespace velloquin::model
