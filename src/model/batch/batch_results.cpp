/*
 * Turns the batch commands' results into compact JSON replies, using field descriptors for all but
 * the missing-path map.
 */
#include "model/batch/batch_results.hpp"

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {

void write_json_value(json::Writer& w, const MissingPathsByJob& missing) {
  w.begin_object();
  // Job ids become the object's keys, so they must be distinct: two entries for "a" would write
  // that key twice.
  for (const JobMissingPaths& job : missing.jobs) w.member(job.jobId, job.paths);
  w.end_object();
}

std::string batch_save_result_to_json(const BatchSaveResult& result) {
  return to_compact_json(result);
}

std::string batch_load_result_to_json(const BatchLoadResult& result) {
  return to_compact_json(result);
}

std::string batch_preflight_result_to_json(const BatchPreflightResult& result) {
  return to_compact_json(result);
}

std::string batch_run_result_to_json(const BatchRunResult& result) {
  return to_compact_json(result);
}

}  // namespace velloquin::model
