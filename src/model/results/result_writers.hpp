#pragma once

#include <string>

#include "model/bounds/bounds_analysis_result.hpp"
#include "model/results/export_result.hpp"
#include "model/results/extraction_result.hpp"
#include "model/results/health_report.hpp"
#include "model/results/import_result.hpp"
#include "model/results/pixel_sample.hpp"
#include "model/results/preview_result.hpp"
#include "model/results/progress_event.hpp"
#include "model/results/tool_status.hpp"
#include "model/results/video_info.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The success replies of the workflow commands and the progress event's payload: compact JSON, members in
// declaration order, an absent optional member as null, a non-finite float as null. None of them can fail.
namespace velloquin::model {

std::string health_report_to_json(const HealthReport& report);
std::string video_info_to_json(const VideoInfo& info);
// For import_media and relink_project.
std::string import_result_to_json(const ImportResult& result);
std::string extraction_result_to_json(const ExtractionResult& result);
std::string bounds_analysis_result_to_json(const BoundsAnalysisResult& result);
std::string preview_result_to_json(const PreviewResult& result);
std::string pixel_sample_to_json(const PixelSample& sample);
std::string export_result_to_json(const ExportResult& result);
// The payload of "velloquin://progress".
std::string progress_event_to_json(const ProgressEvent& event);

// The records' own writers, appending one object at a compact writer's position; the reply writers above
// and the records that hold these (a batch job's output, a project load's import) go through them.
void serialize_tool_status(json::Writer& w, const ToolStatus& status);
void serialize_video_info(json::Writer& w, const VideoInfo& info);
void serialize_imported_source(json::Writer& w, const ImportedSource& source);
void serialize_import_result(json::Writer& w, const ImportResult& result);
void serialize_export_result(json::Writer& w, const ExportResult& result);
void serialize_progress_event(json::Writer& w, const ProgressEvent& event);

}  // namespace velloquin::model
