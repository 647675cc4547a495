#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/enum_text.hpp"
#include "model/geometry/source_dimensions.hpp"
#include "model/project/bounds_project_settings.hpp"
#include "model/settings/canvas_settings.hpp"
#include "model/settings/processing_settings.hpp"
#include "model/settings/sheet_settings.hpp"

// The saved state of one project: sent by the interface, stored in project files and
// in every batch job, returned by the project commands. The records of a project
// refuse keys they do not declare wherever they are read; the settings records they
// hold (canvas, sheet, processing) skip them.
namespace velloquin::model {

enum class ProjectSourceKind : std::uint8_t { video, image_sequence };

inline constexpr std::array<EnumText<ProjectSourceKind>, 2> kProjectSourceKindTexts{{
    {ProjectSourceKind::video, "video"},
    {ProjectSourceKind::image_sequence, "image_sequence"},
}};

template <>
struct EnumTraits<ProjectSourceKind> {
  static constexpr std::string_view type_name = "ProjectSourceKind";
  static constexpr std::span<const EnumText<ProjectSourceKind>> texts = kProjectSourceKindTexts;
};

static_assert(lists_variants_in_order(kProjectSourceKindTexts));

// The media the project was made from.
struct ProjectSource {
  ProjectSourceKind kind{};
  // The one video, or the images of the sequence in sequence order.
  std::vector<std::string> paths{};
  // The pixel size of the (first) source.
  std::uint32_t width{};
  std::uint32_t height{};
  // The saved pixel size of each source file, in the order of `paths`.
  std::vector<SourceDimensions> dimensions{};

  friend bool operator==(const ProjectSource&, const ProjectSource&) = default;
};

struct ExtractionProjectSettings {
  double startSeconds{};
  double endSeconds{};
  // Keep every n-th source frame.
  std::uint32_t everyNth{};
  // The frame rate to resample to; absent when none applies.
  std::optional<double> targetFps{};

  friend bool operator==(const ExtractionProjectSettings&, const ExtractionProjectSettings&) = default;
};

// A frame the user chose, by its index in the project's frame list and its time then.
struct SelectedFrameIdentity {
  std::uint64_t ordinal{};
  double timestampSeconds{};

  friend bool operator==(const SelectedFrameIdentity&, const SelectedFrameIdentity&) = default;
};

struct PreviewProjectSettings {
  double fps{};
  // Only travels with the project; nothing the system does reads it.
  bool loop{};

  friend bool operator==(const PreviewProjectSettings&, const PreviewProjectSettings&) = default;
};

struct ExportProjectSettings {
  // Export the PNG frame sequence.
  bool sequence{};
  // Export a sprite sheet.
  bool sheet{};
  double metadataFps{};

  friend bool operator==(const ExportProjectSettings&, const ExportProjectSettings&) = default;
};

struct ProjectSnapshot {
  ProjectSource source{};
  ExtractionProjectSettings extraction{};
  // In the order the user saved them; may be empty.
  std::vector<SelectedFrameIdentity> selectedFrames{};
  PreviewProjectSettings preview{};
  CanvasSettings canvas{};
  SheetSettings sheet{};
  ExportProjectSettings exportSettings{};
  ProcessingSettings processing{};
  BoundsProjectSettings bounds{};

  friend bool operator==(const ProjectSnapshot&, const ProjectSnapshot&) = default;
};

template <>
struct RecordTraits<ProjectSource> {
  static constexpr std::string_view name = "ProjectSource";
  static constexpr bool strict = true;
  static constexpr auto fields = std::make_tuple(
      engine::field("kind", &ProjectSource::kind), engine::field("paths", &ProjectSource::paths),
      engine::field("width", &ProjectSource::width), engine::field("height", &ProjectSource::height),
      engine::field("dimensions", &ProjectSource::dimensions));
};

template <>
struct RecordTraits<ExtractionProjectSettings> {
  static constexpr std::string_view name = "ExtractionProjectSettings";
  static constexpr bool strict = true;
  static constexpr auto fields =
      std::make_tuple(engine::field("startSeconds", &ExtractionProjectSettings::startSeconds),
                      engine::field("endSeconds", &ExtractionProjectSettings::endSeconds),
                      engine::field("everyNth", &ExtractionProjectSettings::everyNth),
                      engine::field("targetFps", &ExtractionProjectSettings::targetFps));
};

template <>
struct RecordTraits<SelectedFrameIdentity> {
  static constexpr std::string_view name = "SelectedFrameIdentity";
  static constexpr bool strict = true;
  static constexpr auto fields =
      std::make_tuple(engine::field("ordinal", &SelectedFrameIdentity::ordinal),
                      engine::field("timestampSeconds", &SelectedFrameIdentity::timestampSeconds));
};

template <>
struct RecordTraits<PreviewProjectSettings> {
  static constexpr std::string_view name = "PreviewProjectSettings";
  static constexpr bool strict = true;
  static constexpr auto fields = std::make_tuple(engine::field("fps", &PreviewProjectSettings::fps),
                                                 engine::field("loop", &PreviewProjectSettings::loop));
};

template <>
struct RecordTraits<ExportProjectSettings> {
  static constexpr std::string_view name = "ExportProjectSettings";
  static constexpr bool strict = true;
  static constexpr auto fields =
      std::make_tuple(engine::field("sequence", &ExportProjectSettings::sequence),
                      engine::field("sheet", &ExportProjectSettings::sheet),
                      engine::field("metadataFps", &ExportProjectSettings::metadataFps));
};

template <>
struct RecordTraits<ProjectSnapshot> {
  static constexpr std::string_view name = "ProjectSnapshot";
  static constexpr bool strict = true;
  static constexpr auto fields = std::make_tuple(
      engine::field("source", &ProjectSnapshot::source),
      engine::field("extraction", &ProjectSnapshot::extraction),
      engine::field("selectedFrames", &ProjectSnapshot::selectedFrames),
      engine::field("preview", &ProjectSnapshot::preview), engine::field("canvas", &ProjectSnapshot::canvas),
      engine::field("sheet", &ProjectSnapshot::sheet),
      engine::field("export", &ProjectSnapshot::exportSettings),
      engine::field("processing", &ProjectSnapshot::processing),
      engine::field("bounds", &ProjectSnapshot::bounds));
};

}  // namespace velloquin::model
