/*
 * Turns the result records into compact JSON in two ways. The functions ending in _to_json return
 * a finished string through to_compact_json, while the serialize functions append to a writer that
 * the caller already holds, so a record can be nested inside a larger object. Neither group lists
 * members here: apart from the imported source, keys and order come from the records' descriptors.
 */
#include "model/results/result_writers.hpp"

#include <cassert>

#include "model/bounds/frame_bounds_plan.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/write_styles.hpp"

namespace velloquin::model {

std::string health_report_to_json(const HealthReport& report) {
  return to_compact_json(report);
}
std::string video_info_to_json(const VideoInfo& info) {
  return to_compact_json(info);
}
std::string import_result_to_json(const ImportResult& result) {
  return to_compact_json(result);
}
std::string extraction_result_to_json(const ExtractionResult& result) {
  return to_compact_json(result);
}
std::string bounds_analysis_result_to_json(const BoundsAnalysisResult& result) {
  return to_compact_json(result);
}
std::string preview_result_to_json(const PreviewResult& result) {
  return to_compact_json(result);
}
std::string pixel_sample_to_json(const PixelSample& sample) {
  return to_compact_json(sample);
}
std::string export_result_to_json(const ExportResult& result) {
  return to_compact_json(result);
}
std::string progress_event_to_json(const ProgressEvent& event) {
  return to_compact_json(event);
}

void serialize_tool_status(json::Writer& w, const ToolStatus& status) {
  styles::write_compact(w, status);
}
void serialize_video_info(json::Writer& w, const VideoInfo& info) {
  styles::write_compact(w, info);
}
// ImportedSource is a variant without a descriptor, so this calls write_json_value instead of
// styles::write_compact. Passing a compact writer is the caller's duty, as the assert is compiled
// out under NDEBUG.
void serialize_imported_source(json::Writer& w, const ImportedSource& source) {
  assert(!w.pretty());
  write_json_value(w, source);
}
void serialize_import_result(json::Writer& w, const ImportResult& result) {
  styles::write_compact(w, result);
}
void serialize_export_result(json::Writer& w, const ExportResult& result) {
  styles::write_compact(w, result);
}
void serialize_progress_event(json::Writer& w, const ProgressEvent& event) {
  styles::write_compact(w, event);
}

}  // namespace velloquin::model
