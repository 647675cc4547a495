#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "json/value.hpp"
#include "model/bounds/bounds_analysis_result.hpp"
#include "model/bounds/bounds_warning_code.hpp"
#include "model/bounds/frame_bounds_plan.hpp"
#include "model/read_result.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The JSON forms of the bounds records. The interface hands an earlier analysis back as the optional
// `analysis` of a preview request, so these are read as well as written. Both records skip unknown keys.
namespace velloquin::model {

// An object in the map form, an array of 10 in the positional form (a plan's four optional members keep
// their places, null when absent), anything else the invalid-type error naming the record.
ReadResult<FrameBoundsPlan> deserialize_frame_bounds_plan(const json::Value& value);
ReadResult<FrameBoundsPlan> deserialize_frame_bounds_plan_seq(const json::Array& elements);
ReadResult<BoundsAnalysisResult> deserialize_bounds_analysis_result(const json::Value& value);

// Lists, in element order; the first failing element ends the read with its own error. The _list readers
// take an array's elements, the _from_value ones any value (a non-array names "a sequence"). Warnings are
// read as enumerations: a text, or an object whose one key is the text and whose value is null.
ReadResult<std::vector<FrameBoundsPlan>> deserialize_frame_bounds_plan_list(const json::Array& elements);
ReadResult<std::vector<FrameBoundsPlan>> frame_bounds_plan_list_from_value(const json::Value& value);
ReadResult<std::vector<BoundsWarningCode>> deserialize_bounds_warning_code_list(const json::Array& elements);
ReadResult<std::vector<BoundsWarningCode>> bounds_warning_code_list_from_value(const json::Value& value);

// Null is none; otherwise the record.
ReadResult<std::optional<BoundsAnalysisResult>> optional_bounds_analysis_result_from_value(
    const json::Value& value);

// The member number of a BoundsAnalysisResult key (generationId 0 .. cacheHit 9), or none for a skipped key.
std::optional<std::size_t> bounds_analysis_result_field(std::string_view key);

// Writers. A plan is written compact only (the export metadata writes its own frame bounds); a warning is its
// text as a JSON string in either style.
void serialize_frame_bounds_plan(json::Writer& w, const FrameBoundsPlan& plan);
void serialize_bounds_warning_code(json::Writer& w, BoundsWarningCode code);
void serialize_bounds_warning_code_pretty(json::Writer& w, BoundsWarningCode code);

}  // namespace velloquin::model
