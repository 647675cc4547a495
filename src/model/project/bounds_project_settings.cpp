/*
 * Reads and writes a project's bounds block, a single JSON object that mixes two display switches
 * with the members of BoundsSettings. Reading first takes the switches and sets the other members
 * aside as references; the settings keys are then split off for the generic record reader, and
 * anything left is an unknown key. The same split serves a caller that holds a buffered object and
 * wants only the settings out of it.
 */
#include "model/project/bounds_project_settings.hpp"

#include <functional>
#include <optional>
#include <vector>

#include "json/writer.hpp"
#include "model/engine/messages.hpp"
#include "model/engine/record_writer.hpp"

namespace velloquin::model {
namespace {

constexpr std::string_view kShowBounds = "showBoundsOverlay";
constexpr std::string_view kShowAnchor = "showAnchorOverlay";

// Deduced from what iterating as_object() yields, so one template fits both json::Value and
// json::Buffered. The expression is never evaluated, so begin() on an empty object is no concern.
template <class Tree>
using MemberOf = std::remove_cvref_t<decltype(*std::declval<const Tree&>().as_object().begin())>;

// Members of the block that the switches did not take, in the tree's order. The
// engine reads a record from any range of members, so references serve as the buffer.
template <class Tree>
using Pending = std::vector<std::reference_wrapper<const MemberOf<Tree>>>;

template <class Tree>
bool is_bounds_settings_key(const MemberOf<Tree>& member) {
  using Traits = engine::TreeTraits<Tree>;
  return engine::field_index<BoundsSettings>(Traits::key(member)) < engine::field_count<BoundsSettings>();
}

// Takes the BoundsSettings members out of `pending` (in order) and reads them; what
// stays is every other member, still in order.
template <class Tree>
engine::ReadStatus take_bounds_settings(Pending<Tree>& pending, BoundsSettings& out) {
  // Repeats are not filtered here: two "padding" members both land in taken, and the record reader
  // reports the duplicate.
  Pending<Tree> taken;
  Pending<Tree> left;
  for (const auto& member : pending) (is_bounds_settings_key<Tree>(member) ? taken : left).push_back(member);
  // Replaced before the read, so pending holds just the leftovers even when the read fails.
  pending = std::move(left);
  return engine::read_record_object<BoundsSettings, Tree>(taken, out);
}

template <class Tree>
engine::ReadStatus read_bounds_block(const Tree& v, BoundsProjectSettings& out) {
  using Traits = engine::TreeTraits<Tree>;
  if (!v.is_object()) {
    return std::unexpected(
        engine::invalid_type(engine::describe_value(v), engine::struct_expected(kBoundsProjectSettingsName)));
  }
  bool seen_bounds = false;
  bool seen_anchor = false;
  Pending<Tree> pending;
  for (const auto& member : v.as_object()) {
    const std::string& key = Traits::key(member);
    bool* seen = key == kShowBounds ? &seen_bounds : key == kShowAnchor ? &seen_anchor : nullptr;
    if (seen == nullptr) {
      // Stores a reference into v, which must therefore outlive pending.
      pending.push_back(member);
      continue;
    }
    // Tested before the value is read, so a repeated switch is reported as a duplicate even if its
    // second value has the wrong type.
    if (*seen) return std::unexpected(engine::duplicate_field(key));
    bool& target = key == kShowBounds ? out.showBoundsOverlay : out.showAnchorOverlay;
    if (auto s = engine::read_from_tree(Traits::value(member), target); !s) return s;
    *seen = true;
  }
  if (!seen_bounds) return std::unexpected(engine::missing_field(kShowBounds));
  if (!seen_anchor) return std::unexpected(engine::missing_field(kShowAnchor));
  if (auto s = take_bounds_settings<Tree>(pending, out.settings); !s) return s;
  if (!pending.empty()) return std::unexpected(engine::unknown_field_bare(Traits::key(pending.front())));
  return {};
}

}  // namespace

engine::ReadStatus read_json_value(const json::Value& v, BoundsProjectSettings& out) {
  return read_bounds_block(v, out);
}

engine::ReadStatus read_json_value(const json::Buffered& v, BoundsProjectSettings& out) {
  return read_bounds_block(v, out);
}

ReadResult<BoundsSettings> bounds_settings_from_flat_content(json::BufferedObject& pending) {
  Pending<json::Buffered> refs(pending.begin(), pending.end());
  BoundsSettings settings{};
  if (auto s = take_bounds_settings<json::Buffered>(refs, settings); !s)
    return std::unexpected(std::move(s.error()));
  // Reached only after a successful read, so a failure leaves the caller's buffer untouched. The
  // split above narrowed refs alone, and erasing any earlier would invalidate those references.
  std::erase_if(pending,
                [](const json::BufferedMember& m) { return is_bounds_settings_key<json::Buffered>(m); });
  return settings;
}

void write_json_value(json::Writer& w, const BoundsProjectSettings& bounds) {
  w.begin_object();
  // Adds its members to the object opened above, so the settings lie flat beside the switches.
  engine::write_record_members(w, bounds.settings);
  w.member(kShowBounds, bounds.showBoundsOverlay);
  w.member(kShowAnchor, bounds.showAnchorOverlay);
  w.end_object();
}

}  // namespace velloquin::model
