#pragma once

// Test support: one complete project snapshot, as a record and as JSON text whose
// members can be replaced, removed or repeated one at a time.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/project/project_snapshot.hpp"

namespace velloquin::model::test {

using Members = std::vector<std::pair<std::string, std::string>>;

inline Members snapshot_members() {
  return {
      {"source",
       R"({"kind":"video","paths":["/clips/run.mp4"],"width":640,"height":360,"dimensions":[{"width":640,"height":360}]})"},
      {"extraction", R"({"startSeconds":0.5,"endSeconds":2.0,"everyNth":1,"targetFps":null})"},
      {"selectedFrames", R"([{"ordinal":0,"timestampSeconds":0.5},{"ordinal":3,"timestampSeconds":0.625}])"},
      {"preview", R"({"fps":12.0,"loop":true})"},
      {"canvas", R"({"width":256,"height":128,"horizontalAlign":"center","verticalAlign":"bottom"})"},
      {"sheet", R"({"columns":8,"padding":2,"margin":1})"},
      {"export", R"({"sequence":true,"sheet":false,"metadataFps":24.0})"},
      {"processing",
       R"({"enabled":true,"target":{"r":0,"g":255,"b":0},"tolerance":40,"edgeSoftness":10,"spillSuppression":50})"},
      {"bounds",
       R"({"enabled":true,"alphaThreshold":16,"sharedTrim":false,"padding":4,"motionMode":"stabilizeBottomCenter","showBoundsOverlay":true,"showAnchorOverlay":false})"},
  };
}

inline ProjectSnapshot sample_snapshot() {
  ProjectSnapshot s;
  s.source = ProjectSource{ProjectSourceKind::video, {"/clips/run.mp4"}, 640, 360, {{640, 360}}};
  s.extraction = ExtractionProjectSettings{0.5, 2.0, 1, std::nullopt};
  s.selectedFrames = {{0, 0.5}, {3, 0.625}};
  s.preview = PreviewProjectSettings{12.0, true};
  s.canvas = CanvasSettings{256, 128, HorizontalAlign::center, VerticalAlign::bottom};
  s.sheet = SheetSettings{8, 2, 1};
  s.exportSettings = ExportProjectSettings{true, false, 24.0};
  s.processing = ProcessingSettings{true, RgbColor{0, 255, 0}, 40, 10, 50};
  s.bounds = BoundsProjectSettings{BoundsSettings{true, 16, false, 4, MotionMode::stabilizeBottomCenter},
                                   true, false};
  return s;
}

// The members with one replaced (or added at the end when absent).
inline Members with(Members members, std::string_view key, std::string text) {
  for (auto& [k, v] : members) {
    if (k == key) {
      v = std::move(text);
      return members;
    }
  }
  members.emplace_back(std::string(key), std::move(text));
  return members;
}

inline Members without(Members members, std::string_view key) {
  std::erase_if(members, [&](const auto& m) { return m.first == key; });
  return members;
}

inline std::string object_text(const Members& members) {
  std::string out = "{";
  for (const auto& [k, v] : members) {
    if (out.size() > 1) out += ',';
    out += '"' + k + "\":" + v;
  }
  return out + "}";
}

inline std::string snapshot_json() {
  return object_text(snapshot_members());
}

// The members preview to bounds of sample_snapshot() as the indented writer lays them out, the last without
// its comma and no line break after it, every line `indent` spaces in: the part that a project file and a
// batch file's job write alike.
inline std::string indented_settings_text(std::size_t indent) {
  constexpr std::string_view kLines = R"("preview": {
  "fps": 12.0,
  "loop": true
},
"canvas": {
  "width": 256,
  "height": 128,
  "horizontalAlign": "center",
  "verticalAlign": "bottom"
},
"sheet": {
  "columns": 8,
  "padding": 2,
  "margin": 1
},
"export": {
  "sequence": true,
  "sheet": false,
  "metadataFps": 24.0
},
"processing": {
  "enabled": true,
  "target": {
    "r": 0,
    "g": 255,
    "b": 0
  },
  "tolerance": 40,
  "edgeSoftness": 10,
  "spillSuppression": 50
},
"bounds": {
  "enabled": true,
  "alphaThreshold": 16,
  "sharedTrim": false,
  "padding": 4,
  "motionMode": "stabilizeBottomCenter",
  "showBoundsOverlay": true,
  "showAnchorOverlay": false
})";
  const std::string margin(indent, ' ');
  std::string out = margin;
  for (char c : kLines) {
    out += c;
    if (c == '\n') out += margin;
  }
  return out;
}

}  // namespace velloquin::model::test
