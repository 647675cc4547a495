/*
 * Binds the generic record engine to the frame and geometry types, with one thin function for each
 * type and form. Reads of a whole value go through engine::from_value, which picks its rule from
 * the requested type and yields either a finished result or the reason for refusal. Reads of bare
 * elements use the forms helpers, and writers pass the record to a compact or pretty helper.
 */
#include "model/geometry/geometry_json.hpp"

#include "model/record_forms.hpp"
#include "model/write_styles.hpp"

namespace velloquin::model {

// An array must not outrun the members: [1, 2, 3, 4, 5] fills all four, then fails because its
// size 5 exceeds 4.
ReadResult<IntRect> deserialize_int_rect(const json::Value& value) {
  return engine::from_value<IntRect>(value);
}
ReadResult<IntRect> deserialize_int_rect_seq(const json::Array& elements) {
  return forms::record_from_elements<IntRect>(elements);
}
ReadResult<IntPoint> deserialize_int_point(const json::Value& value) {
  return engine::from_value<IntPoint>(value);
}
ReadResult<SourceDimensions> deserialize_source_dimensions(const json::Value& value) {
  return engine::from_value<SourceDimensions>(value);
}
ReadResult<FrameInfo> deserialize_frame_info(const json::Value& value) {
  return engine::from_value<FrameInfo>(value);
}
ReadResult<FrameInfo> deserialize_frame_info_seq(const json::Array& elements) {
  return forms::record_from_elements<FrameInfo>(elements);
}

ReadResult<std::vector<FrameInfo>> deserialize_frame_info_list(const json::Array& elements) {
  return forms::list_from_elements<FrameInfo>(elements);
}
// An empty array gives an empty list, while null is refused like any other non-array.
ReadResult<std::vector<FrameInfo>> frame_info_list_from_value(const json::Value& value) {
  return engine::from_value<std::vector<FrameInfo>>(value);
}
ReadResult<std::vector<SourceDimensions>> deserialize_source_dimensions_list(const json::Array& elements) {
  return forms::list_from_elements<SourceDimensions>(elements);
}
ReadResult<std::vector<SourceDimensions>> source_dimensions_list_from_value(const json::Value& value) {
  return engine::from_value<std::vector<SourceDimensions>>(value);
}

// The result has two layers: an error means a refused value, while success may still hold nullopt,
// so callers must check both.
ReadResult<std::optional<IntRect>> optional_int_rect_from_value(const json::Value& value) {
  return engine::from_value<std::optional<IntRect>>(value);
}
ReadResult<std::optional<IntPoint>> optional_int_point_from_value(const json::Value& value) {
  return engine::from_value<std::optional<IntPoint>>(value);
}

void serialize_int_rect(json::Writer& w, const IntRect& rect) {
  styles::write_compact(w, rect);
}
void serialize_int_rect_pretty(json::Writer& w, const IntRect& rect) {
  styles::write_pretty(w, rect);
}
void serialize_int_point(json::Writer& w, const IntPoint& point) {
  styles::write_compact(w, point);
}
void serialize_int_point_pretty(json::Writer& w, const IntPoint& point) {
  styles::write_pretty(w, point);
}
void serialize_source_dimensions(json::Writer& w, const SourceDimensions& dimensions) {
  styles::write_compact(w, dimensions);
}
void serialize_source_dimensions_pretty(json::Writer& w, const SourceDimensions& dimensions) {
  styles::write_pretty(w, dimensions);
}
void serialize_frame_info(json::Writer& w, const FrameInfo& frame) {
  styles::write_compact(w, frame);
}
// Layouts are only written here, in compact form; this file has no reader for them.
void serialize_sheet_layout(json::Writer& w, const SheetLayout& layout) {
  styles::write_compact(w, layout);
}

}  // namespace velloquin::model
