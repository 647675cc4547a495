#pragma once

#include <optional>
#include <vector>

#include "json/value.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/geometry/int_rect.hpp"
#include "model/geometry/sheet_layout.hpp"
#include "model/geometry/source_dimensions.hpp"
#include "model/read_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The JSON forms of the frame and geometry records.
//
// Every deserialize_<record> takes one value of a command's arguments: an object is read in the map form, an
// array in the positional form (members in declaration order), anything else fails with the invalid-type
// error naming "struct <Record>". The _seq twin reads the positional form from an array's elements.
namespace velloquin::model {

ReadResult<IntRect> deserialize_int_rect(const json::Value& value);
ReadResult<IntRect> deserialize_int_rect_seq(const json::Array& elements);
ReadResult<IntPoint> deserialize_int_point(const json::Value& value);
// Strict: an unknown key fails with "unknown field `<key>`, expected `width` or `height`".
ReadResult<SourceDimensions> deserialize_source_dimensions(const json::Value& value);
ReadResult<FrameInfo> deserialize_frame_info(const json::Value& value);
ReadResult<FrameInfo> deserialize_frame_info_seq(const json::Array& elements);

// Lists: each element read by its kind (object or array) in order; the first failing element ends the read
// with its own error. The _list readers take an array's elements, the _from_value ones any value (anything
// but an array fails with "invalid type: <found>, expected a sequence").
ReadResult<std::vector<FrameInfo>> deserialize_frame_info_list(const json::Array& elements);
ReadResult<std::vector<FrameInfo>> frame_info_list_from_value(const json::Value& value);
ReadResult<std::vector<SourceDimensions>> deserialize_source_dimensions_list(const json::Array& elements);
ReadResult<std::vector<SourceDimensions>> source_dimensions_list_from_value(const json::Value& value);

// Null is none; an object or array is the record; anything else names "struct IntRect" / "struct IntPoint".
ReadResult<std::optional<IntRect>> optional_int_rect_from_value(const json::Value& value);
ReadResult<std::optional<IntPoint>> optional_int_point_from_value(const json::Value& value);

// Writers: append the record's object at the writer's position, members in declaration order. The plain
// name takes a compact writer, the _pretty one an indented writer.
void serialize_int_rect(json::Writer& w, const IntRect& rect);
void serialize_int_rect_pretty(json::Writer& w, const IntRect& rect);
void serialize_int_point(json::Writer& w, const IntPoint& point);
void serialize_int_point_pretty(json::Writer& w, const IntPoint& point);
void serialize_source_dimensions(json::Writer& w, const SourceDimensions& dimensions);
void serialize_source_dimensions_pretty(json::Writer& w, const SourceDimensions& dimensions);
void serialize_frame_info(json::Writer& w, const FrameInfo& frame);
void serialize_sheet_layout(json::Writer& w, const SheetLayout& layout);

}  // namespace velloquin::model
