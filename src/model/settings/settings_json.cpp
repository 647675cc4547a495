/*
 * Binds the settings records to the generic JSON engine, so that callers need only the plain
 * functions declared in the header. Reading has two entrances, from_value for a parsed value and
 * from_buffered for buffered content, and the record type given as template argument selects the
 * descriptor. Writing goes through the compact or the pretty style. No state is kept between
 * calls, and no range is checked here.
 */
#include "model/settings/settings_json.hpp"

#include "model/record_forms.hpp"
#include "model/write_styles.hpp"

namespace velloquin::model {

ReadResult<RgbColor> deserialize_rgb_color(const json::Value& value) {
  return engine::from_value<RgbColor>(value);
}
ReadResult<CanvasSettings> deserialize_canvas_settings(const json::Value& value) {
  return engine::from_value<CanvasSettings>(value);
}
ReadResult<SheetSettings> deserialize_sheet_settings(const json::Value& value) {
  return engine::from_value<SheetSettings>(value);
}
ReadResult<ProcessingSettings> deserialize_processing_settings(const json::Value& value) {
  return engine::from_value<ProcessingSettings>(value);
}
// Bounds settings get only this reader in this file: there is no buffered counterpart and no
// writer, because a project's bounds block holds the members flattened among its own.
ReadResult<BoundsSettings> deserialize_bounds_settings(const json::Value& value) {
  return engine::from_value<BoundsSettings>(value);
}
// The buffered readers are separate from the value readers because buffered content still holds
// repeated keys, which lets a duplicate be reported instead of passing unseen.
ReadResult<RgbColor> rgb_color_from_content(const json::Buffered& value) {
  return engine::from_buffered<RgbColor>(value);
}
ReadResult<CanvasSettings> canvas_settings_from_content(const json::Buffered& value) {
  return engine::from_buffered<CanvasSettings>(value);
}
ReadResult<SheetSettings> sheet_settings_from_content(const json::Buffered& value) {
  return engine::from_buffered<SheetSettings>(value);
}
ReadResult<ProcessingSettings> processing_settings_from_content(const json::Buffered& value) {
  return engine::from_buffered<ProcessingSettings>(value);
}

// The number follows the member order of the record, so code that switches on it must change
// whenever members are reordered or inserted. For example, "height" gives 1.
std::optional<std::size_t> canvas_settings_field(std::string_view key) {
  return forms::member_number<CanvasSettings>(key);
}
std::optional<std::size_t> processing_settings_field(std::string_view key) {
  return forms::member_number<ProcessingSettings>(key);
}

// Each record has a compact and a pretty writer that emit the same members and differ only in
// layout.
void serialize_rgb_color(json::Writer& w, const RgbColor& color) {
  styles::write_compact(w, color);
}
void serialize_rgb_color_pretty(json::Writer& w, const RgbColor& color) {
  styles::write_pretty(w, color);
}
void serialize_canvas_settings(json::Writer& w, const CanvasSettings& canvas) {
  styles::write_compact(w, canvas);
}
void serialize_canvas_settings_pretty(json::Writer& w, const CanvasSettings& canvas) {
  styles::write_pretty(w, canvas);
}
void serialize_sheet_settings(json::Writer& w, const SheetSettings& sheet) {
  styles::write_compact(w, sheet);
}
void serialize_sheet_settings_pretty(json::Writer& w, const SheetSettings& sheet) {
  styles::write_pretty(w, sheet);
}
void serialize_processing_settings(json::Writer& w, const ProcessingSettings& processing) {
  styles::write_compact(w, processing);
}
void serialize_processing_settings_pretty(json::Writer& w, const ProcessingSettings& processing) {
  styles::write_pretty(w, processing);
}

}  // namespace velloquin::model
