#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/read_result.hpp"
#include "model/requests/bounds_analysis_request.hpp"
#include "model/requests/export_request.hpp"
#include "model/requests/extraction_request.hpp"
#include "model/requests/import_request.hpp"
#include "model/requests/pixel_sample_request.hpp"
#include "model/requests/preview_processing_request.hpp"
#include "model/requests/project_stamp.hpp"

// Reading the arguments of the workflow commands. The request records and ProjectStamp skip keys they do not
// declare; the readers judge only JSON kinds and integer widths, never what the values mean.
namespace velloquin::model {

// The argument keys.
inline constexpr std::string_view kRequestKey = "request";
inline constexpr std::string_view kPathKey = "path";
inline constexpr std::string_view kJobIdKey = "jobId";

// Taking one argument out of a command's payload (`payload` is null when the call carried raw bytes). The
// error is the whole reply, "invalid args `<key>` for command `<command>`: <reason>"; nothing runs after it.
// An object under the key is read in the map form, an array in the positional form, anything else fails
// with the invalid-type error naming the record.
ReadResult<ImportRequest> read_import_media_request(std::string_view command, const json::Value* payload);
ReadResult<ExtractionRequest> read_extract_frames_request(std::string_view command,
                                                          const json::Value* payload);
ReadResult<BoundsAnalysisRequest> read_analyze_bounds_request(std::string_view command,
                                                              const json::Value* payload);
ReadResult<PreviewProcessingRequest> read_render_processed_preview_request(std::string_view command,
                                                                           const json::Value* payload);
ReadResult<PixelSampleRequest> read_sample_frame_pixel_request(std::string_view command,
                                                               const json::Value* payload);
ReadResult<ExportRequest> read_export_frames_request(std::string_view command, const json::Value* payload);

// A text argument: a JSON string, anything else "invalid type: <found>, expected a string".
ReadResult<std::string> read_text_argument(std::string_view command, std::string_view key,
                                           const json::Value* payload);
// `path` of inspect_video, cleanup_workspace, load_project, load_batch and open_batch_output.
ReadResult<std::string> read_path_argument(std::string_view command, const json::Value* payload);
// `jobId` of cancel_job.
ReadResult<std::string> read_job_id_argument(std::string_view command, const json::Value* payload);

// The records' readers (one value: object, array, or the invalid-type error) and their positional twins
// (an array's elements: too few fail with "invalid length <n>, expected struct <X> with <N> elements",
// too many with "invalid length <n>, expected fewer elements in array"; an optional member's element may be
// null but not left out).
ReadResult<PixelSampleRequest> deserialize_pixel_sample_request(const json::Value& value);
ReadResult<PixelSampleRequest> deserialize_pixel_sample_request_seq(const json::Array& elements);
ReadResult<ImportRequest> deserialize_import_request(const json::Value& value);
ReadResult<ImportRequest> deserialize_import_request_seq(const json::Array& elements);
ReadResult<ExtractionRequest> deserialize_extraction_request(const json::Value& value);
ReadResult<ExtractionRequest> deserialize_extraction_request_seq(const json::Array& elements);
ReadResult<BoundsAnalysisRequest> deserialize_bounds_analysis_request(const json::Value& value);
ReadResult<BoundsAnalysisRequest> deserialize_bounds_analysis_request_seq(const json::Array& elements);
ReadResult<PreviewProcessingRequest> deserialize_preview_processing_request(const json::Value& value);
ReadResult<PreviewProcessingRequest> deserialize_preview_processing_request_seq(const json::Array& elements);
ReadResult<ExportRequest> deserialize_export_request(const json::Value& value);
ReadResult<ExportRequest> deserialize_export_request_seq(const json::Array& elements);
ReadResult<ProjectStamp> deserialize_project_stamp(const json::Value& value);
ReadResult<ProjectStamp> deserialize_project_stamp_seq(const json::Array& elements);

// Every element must be a JSON string ("invalid type: <found>, expected a string" otherwise).
ReadResult<std::vector<std::string>> deserialize_string_list(const json::Array& elements);

// The member number of a key in declaration order, or none for a key that is skipped.
std::optional<std::size_t> bounds_analysis_request_field(std::string_view key);
std::optional<std::size_t> preview_processing_request_field(std::string_view key);

}  // namespace velloquin::model
