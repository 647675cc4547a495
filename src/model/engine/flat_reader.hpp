#pragma once

#include <optional>
#include <string>
#include <utility>

#include "json/buffered.hpp"
#include "model/engine/descriptor.hpp"
#include "model/engine/messages.hpp"
#include "model/engine/tree_reader.hpp"

namespace velloquin::model::engine {

// Reading a record whose members stand flattened in an enclosing object (a document
// body beside its envelope). The enclosing reader has set aside, in the order of the
// text, every member it did not take itself; the record takes its own out of that
// buffer and is read from them by the map-form rules (a key taken twice is a
// "duplicate field", then the first absent member a "missing field"). Entries with
// other keys are never offered to it, so even a strict record refuses none of them;
// they stay behind for leftover_member().
template <Record T>
ReadResult<T> take_flattened(json::BufferedObject& entries) {
  json::BufferedObject taken;
  json::BufferedObject left;
  for (json::BufferedMember& member : entries) {
    const bool own = field_index<T>(member.key) < field_count<T>();
    (own ? taken : left).push_back(std::move(member));
  }
  entries = std::move(left);
  T out{};
  if (auto s = read_record_object<T, json::Buffered>(taken, out); !s)
    return std::unexpected(std::move(s.error()));
  return out;
}

// "unknown field `<key>`" (no list: the enclosing object declares no fixed set) for
// the first entry that nothing took, if there is one.
inline std::optional<std::string> leftover_member(const json::BufferedObject& entries) {
  if (entries.empty()) return std::nullopt;
  return unknown_field_bare(entries.front().key);
}

}  // namespace velloquin::model::engine
