#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/enum_text.hpp"
#include "model/geometry/frame_info.hpp"
#include "model/results/video_info.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

// The tag written first, under "kind", in an imported source's object.
enum class ImportedSourceKind : std::uint8_t { image_sequence, video };

inline constexpr std::array<EnumText<ImportedSourceKind>, 2> kImportedSourceKindTexts{{
    {ImportedSourceKind::image_sequence, "image_sequence"},
    {ImportedSourceKind::video, "video"},
}};

template <>
struct EnumTraits<ImportedSourceKind> {
  static constexpr std::string_view type_name = "ImportedSourceKind";
  static constexpr std::span<const EnumText<ImportedSourceKind>> texts = kImportedSourceKindTexts;
};

static_assert(lists_variants_in_order(kImportedSourceKindTexts));

// The image_sequence form. Its members follow "kind" in this order (the name first).
struct ImportedImageSequence {
  std::string sourceName{};
  // The imported image files.
  std::vector<std::string> sourcePaths{};
  std::vector<FrameInfo> frames{};

  friend bool operator==(const ImportedImageSequence&, const ImportedImageSequence&) = default;
};

// The video form. Its members follow "kind" in this order (the path first, unlike an image sequence).
struct ImportedVideo {
  std::string sourcePath{};
  std::string sourceName{};
  VideoInfo info{};

  friend bool operator==(const ImportedVideo&, const ImportedVideo&) = default;
};

// The alternatives are in the order of ImportedSourceKind, so index() is the kind.
using ImportedSource = std::variant<ImportedImageSequence, ImportedVideo>;

inline ImportedSourceKind imported_source_kind(const ImportedSource& source) {
  return static_cast<ImportedSourceKind>(source.index());
}

// Written as one object whose first key is "kind", followed by the members of its form. The two forms do
// not share a key order, so this is written by hand rather than from a descriptor.
void write_json_value(json::Writer& w, const ImportedSource& source);

// The result of import_media and relink_project.
struct ImportResult {
  // The managed workspace that received the media, as create_workspace built it.
  std::string workspacePath{};
  ImportedSource source{};

  friend bool operator==(const ImportResult&, const ImportResult&) = default;
};

// The two forms' members as written after "kind". Written only: no reader exists for an imported source.
template <>
struct RecordTraits<ImportedImageSequence> {
  static constexpr std::string_view name = "ImportedImageSequence";
  static constexpr auto fields =
      std::make_tuple(engine::field("sourceName", &ImportedImageSequence::sourceName),
                      engine::field("sourcePaths", &ImportedImageSequence::sourcePaths),
                      engine::field("frames", &ImportedImageSequence::frames));
};

template <>
struct RecordTraits<ImportedVideo> {
  static constexpr std::string_view name = "ImportedVideo";
  static constexpr auto fields = std::make_tuple(engine::field("sourcePath", &ImportedVideo::sourcePath),
                                                 engine::field("sourceName", &ImportedVideo::sourceName),
                                                 engine::field("info", &ImportedVideo::info));
};

template <>
struct RecordTraits<ImportResult> {
  static constexpr std::string_view name = "ImportResult";
  static constexpr auto fields = std::make_tuple(engine::field("workspacePath", &ImportResult::workspacePath),
                                                 engine::field("source", &ImportResult::source));
};

}  // namespace velloquin::model
