/*
 * Gives the request records named, non-template readers over the shared engine. The command
 * readers take a whole payload and go through bind_argument, which picks out one key and words the
 * error for the command. The deserialize functions start from a value or an array's elements
 * already in hand, so their errors name no command. Nothing here keeps state between calls, and
 * each function reports failure through its returned ReadResult or an empty optional.
 */
#include "model/requests/request_readers.hpp"

#include "model/binding/bind_argument.hpp"
#include "model/record_forms.hpp"

namespace velloquin::model {

// The command name is passed along for the error text; the record type and the key are what select
// the data. The request readers below share kRequestKey and differ only in the type they bind.
ReadResult<ImportRequest> read_import_media_request(std::string_view command, const json::Value* payload) {
  return bind_argument<ImportRequest>(command, kRequestKey, payload);
}
ReadResult<ExtractionRequest> read_extract_frames_request(std::string_view command,
                                                          const json::Value* payload) {
  return bind_argument<ExtractionRequest>(command, kRequestKey, payload);
}
ReadResult<BoundsAnalysisRequest> read_analyze_bounds_request(std::string_view command,
                                                              const json::Value* payload) {
  return bind_argument<BoundsAnalysisRequest>(command, kRequestKey, payload);
}
ReadResult<PreviewProcessingRequest> read_render_processed_preview_request(std::string_view command,
                                                                           const json::Value* payload) {
  return bind_argument<PreviewProcessingRequest>(command, kRequestKey, payload);
}
ReadResult<PixelSampleRequest> read_sample_frame_pixel_request(std::string_view command,
                                                               const json::Value* payload) {
  return bind_argument<PixelSampleRequest>(command, kRequestKey, payload);
}
ReadResult<ExportRequest> read_export_frames_request(std::string_view command, const json::Value* payload) {
  return bind_argument<ExportRequest>(command, kRequestKey, payload);
}

// The key comes from the caller here, unlike in the request readers; the path and job id readers
// below are this function with a fixed key.
ReadResult<std::string> read_text_argument(std::string_view command, std::string_view key,
                                           const json::Value* payload) {
  return bind_argument<std::string>(command, key, payload);
}
ReadResult<std::string> read_path_argument(std::string_view command, const json::Value* payload) {
  return read_text_argument(command, kPathKey, payload);
}
ReadResult<std::string> read_job_id_argument(std::string_view command, const json::Value* payload) {
  return read_text_argument(command, kJobIdKey, payload);
}

// Accepts either JSON form, object or array, and leaves the choice to the engine.
ReadResult<PixelSampleRequest> deserialize_pixel_sample_request(const json::Value& value) {
  return engine::from_value<PixelSampleRequest>(value);
}
// Skips the choice of form because the elements are already known to be an array. The record is
// filled in place and returned only if the whole read succeeds, so a failure yields the error and
// no half-filled record.
ReadResult<PixelSampleRequest> deserialize_pixel_sample_request_seq(const json::Array& elements) {
  return forms::record_from_elements<PixelSampleRequest>(elements);
}
ReadResult<ImportRequest> deserialize_import_request(const json::Value& value) {
  return engine::from_value<ImportRequest>(value);
}
ReadResult<ImportRequest> deserialize_import_request_seq(const json::Array& elements) {
  return forms::record_from_elements<ImportRequest>(elements);
}
ReadResult<ExtractionRequest> deserialize_extraction_request(const json::Value& value) {
  return engine::from_value<ExtractionRequest>(value);
}
ReadResult<ExtractionRequest> deserialize_extraction_request_seq(const json::Array& elements) {
  return forms::record_from_elements<ExtractionRequest>(elements);
}
ReadResult<BoundsAnalysisRequest> deserialize_bounds_analysis_request(const json::Value& value) {
  return engine::from_value<BoundsAnalysisRequest>(value);
}
ReadResult<BoundsAnalysisRequest> deserialize_bounds_analysis_request_seq(const json::Array& elements) {
  return forms::record_from_elements<BoundsAnalysisRequest>(elements);
}
ReadResult<PreviewProcessingRequest> deserialize_preview_processing_request(const json::Value& value) {
  return engine::from_value<PreviewProcessingRequest>(value);
}
ReadResult<PreviewProcessingRequest> deserialize_preview_processing_request_seq(const json::Array& elements) {
  return forms::record_from_elements<PreviewProcessingRequest>(elements);
}
ReadResult<ExportRequest> deserialize_export_request(const json::Value& value) {
  return engine::from_value<ExportRequest>(value);
}
ReadResult<ExportRequest> deserialize_export_request_seq(const json::Array& elements) {
  return forms::record_from_elements<ExportRequest>(elements);
}
// The stamp is not a command's whole request, so it has no payload reader above, only this pair.
ReadResult<ProjectStamp> deserialize_project_stamp(const json::Value& value) {
  return engine::from_value<ProjectStamp>(value);
}
ReadResult<ProjectStamp> deserialize_project_stamp_seq(const json::Array& elements) {
  return forms::record_from_elements<ProjectStamp>(elements);
}

// Order and duplicates are kept, and an empty array gives an empty list. The first element that is
// not a string ends the read, and the strings gathered before it are dropped.
ReadResult<std::vector<std::string>> deserialize_string_list(const json::Array& elements) {
  return forms::list_from_elements<std::string>(elements);
}

// Numbers start at 0 and follow the record's field table: "generationId" gives 0, "frames" gives 2
// and "bounds" gives 4. An undeclared key makes the engine's index equal the field count, which
// becomes an empty optional.
std::optional<std::size_t> bounds_analysis_request_field(std::string_view key) {
  return forms::member_number<BoundsAnalysisRequest>(key);
}
// The table differs from the one above: "frame" gives 2 here, while "frames" gives none.
std::optional<std::size_t> preview_processing_request_field(std::string_view key) {
  return forms::member_number<PreviewProcessingRequest>(key);
}

}  // namespace velloquin::model
