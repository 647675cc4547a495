/*
 * Gives the bounds records and warning codes plain, non-template entry points for JSON. Readers
 * that take a Value go straight to engine::from_value, while those that take an array's elements
 * go through the forms helpers. Errors come back unchanged in the ReadResult, and the writers put
 * their output into the caller's Writer.
 */
#include "model/bounds/bounds_json.hpp"

#include <cassert>

#include "model/geometry/int_rect.hpp"
#include "model/record_forms.hpp"
#include "model/write_styles.hpp"

namespace velloquin::model {

ReadResult<FrameBoundsPlan> deserialize_frame_bounds_plan(const json::Value& value) {
  return engine::from_value<FrameBoundsPlan>(value);
}
ReadResult<FrameBoundsPlan> deserialize_frame_bounds_plan_seq(const json::Array& elements) {
  return forms::record_from_elements<FrameBoundsPlan>(elements);
}
ReadResult<BoundsAnalysisResult> deserialize_bounds_analysis_result(const json::Value& value) {
  return engine::from_value<BoundsAnalysisResult>(value);
}
ReadResult<std::vector<FrameBoundsPlan>> deserialize_frame_bounds_plan_list(const json::Array& elements) {
  return forms::list_from_elements<FrameBoundsPlan>(elements);
}
ReadResult<std::vector<FrameBoundsPlan>> frame_bounds_plan_list_from_value(const json::Value& value) {
  return engine::from_value<std::vector<FrameBoundsPlan>>(value);
}
ReadResult<std::vector<BoundsWarningCode>> deserialize_bounds_warning_code_list(const json::Array& elements) {
  return forms::list_from_elements<BoundsWarningCode>(elements);
}
ReadResult<std::vector<BoundsWarningCode>> bounds_warning_code_list_from_value(const json::Value& value) {
  return engine::from_value<std::vector<BoundsWarningCode>>(value);
}

// The result has two layers: a failed read is the outer error, while a null input is a success
// holding an empty optional, so test the outer one first.
ReadResult<std::optional<BoundsAnalysisResult>> optional_bounds_analysis_result_from_value(
    const json::Value& value) {
  return engine::from_value<std::optional<BoundsAnalysisResult>>(value);
}

// The numbers follow the order of RecordTraits<BoundsAnalysisResult>::fields, so reordering those
// members renumbers the keys.
std::optional<std::size_t> bounds_analysis_result_field(std::string_view key) {
  return forms::member_number<BoundsAnalysisResult>(key);
}

void serialize_frame_bounds_plan(json::Writer& w, const FrameBoundsPlan& plan) {
  styles::write_compact(w, plan);
}
// Makes the same engine call as the pretty variant; the asserts only check, in builds that keep
// them, that the writer's style matches the function chosen.
void serialize_bounds_warning_code(json::Writer& w, BoundsWarningCode code) {
  assert(!w.pretty());
  engine::write_enum(w, code);
}
void serialize_bounds_warning_code_pretty(json::Writer& w, BoundsWarningCode code) {
  assert(w.pretty());
  engine::write_enum(w, code);
}

}  // namespace velloquin::model
