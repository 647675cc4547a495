#pragma once

#include <string_view>

#include "json/buffered.hpp"
#include "json/value.hpp"
#include "model/engine/tree_reader.hpp"
#include "model/read_result.hpp"
#include "model/settings/bounds_settings.hpp"

namespace velloquin::json {
class Writer;
}  // namespace velloquin::json

namespace velloquin::model {

// A project's bounds block: the bounds settings with two display switches of the
// interface, stored with the project and returned unchanged. Its JSON object holds
// the seven keys side by side, the five of BoundsSettings in any order among the two
// switches, and it has no positional form.
struct BoundsProjectSettings {
  BoundsSettings settings{};
  bool showBoundsOverlay{};
  bool showAnchorOverlay{};

  friend bool operator==(const BoundsProjectSettings&, const BoundsProjectSettings&) = default;
};

inline constexpr std::string_view kBoundsProjectSettingsName = "BoundsProjectSettings";

// Reading, from an object only (anything else fails with "invalid type: <found>,
// expected struct BoundsProjectSettings"). The members are visited in the tree's
// order; faults are reported in this order: a switch's value or a repeated switch,
// a missing switch (showBoundsOverlay first), a fault of the BoundsSettings members
// read out of the rest, and last "unknown field `<key>`" for the first key that
// neither took.
engine::ReadStatus read_json_value(const json::Value& v, BoundsProjectSettings& out);
engine::ReadStatus read_json_value(const json::Buffered& v, BoundsProjectSettings& out);

// The BoundsSettings members out of a pending buffer of the bounds block: the entries
// keyed enabled, alphaThreshold, sharedTrim, padding or motionMode are taken out in
// buffer order and read by the map-form rules of BoundsSettings ("duplicate field",
// then "missing field" in declaration order); every other entry stays in the buffer.
ReadResult<BoundsSettings> bounds_settings_from_flat_content(json::BufferedObject& pending);

// One object of seven members: enabled, alphaThreshold, sharedTrim, padding,
// motionMode (its text), showBoundsOverlay, showAnchorOverlay, in the writer's style.
void write_json_value(json::Writer& w, const BoundsProjectSettings& bounds);

}  // namespace velloquin::model
