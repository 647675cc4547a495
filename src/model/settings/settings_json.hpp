#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/read_result.hpp"
#include "model/settings/bounds_settings.hpp"
#include "model/settings/canvas_settings.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/rgb_color.hpp"
#include "model/settings/sheet_settings.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

// The JSON forms of the settings records. All of them skip keys they do not declare, wherever they are read
// on their own (also inside a project snapshot); the ranges the workflow needs are judged by its validators.
namespace velloquin::model {

// Value input (a command's arguments): an object in the map form, an array in the positional form, anything
// else the invalid-type error naming the record. An array of too many elements fails with "invalid length
// <n>, expected fewer elements in array".
ReadResult<RgbColor> deserialize_rgb_color(const json::Value& value);
ReadResult<CanvasSettings> deserialize_canvas_settings(const json::Value& value);
ReadResult<SheetSettings> deserialize_sheet_settings(const json::Value& value);
ReadResult<ProcessingSettings> deserialize_processing_settings(const json::Value& value);
ReadResult<BoundsSettings> deserialize_bounds_settings(const json::Value& value);

// Buffered input (a member of a project or batch document, in the document's order, repeats kept): a key
// met twice fails with "duplicate field `<key>`"; too many positional elements fail with
// "invalid length <n>, expected <N> elements in sequence". The errors carry no position: the caller places
// them where the document's reading stands.
ReadResult<RgbColor> rgb_color_from_content(const json::Buffered& value);
ReadResult<CanvasSettings> canvas_settings_from_content(const json::Buffered& value);
ReadResult<SheetSettings> sheet_settings_from_content(const json::Buffered& value);
ReadResult<ProcessingSettings> processing_settings_from_content(const json::Buffered& value);

// The member number (declaration order, from 0) that a key names, or none for a key that is skipped:
// CanvasSettings width 0 .. verticalAlign 3; ProcessingSettings enabled 0 .. spillSuppression 4.
std::optional<std::size_t> canvas_settings_field(std::string_view key);
std::optional<std::size_t> processing_settings_field(std::string_view key);

// Writers: append the record's object at the writer's position, members in declaration order, enumerations
// as their texts. BoundsSettings has none of its own: a project's bounds block writes its members flattened.
void serialize_rgb_color(json::Writer& w, const RgbColor& color);
void serialize_rgb_color_pretty(json::Writer& w, const RgbColor& color);
void serialize_canvas_settings(json::Writer& w, const CanvasSettings& canvas);
void serialize_canvas_settings_pretty(json::Writer& w, const CanvasSettings& canvas);
void serialize_sheet_settings(json::Writer& w, const SheetSettings& sheet);
void serialize_sheet_settings_pretty(json::Writer& w, const SheetSettings& sheet);
void serialize_processing_settings(json::Writer& w, const ProcessingSettings& processing);
void serialize_processing_settings_pretty(json::Writer& w, const ProcessingSettings& processing);

}  // namespace velloquin::model
