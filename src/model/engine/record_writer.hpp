#pragma once

#include <string>

#include "json/writer.hpp"
#include "model/engine/descriptor.hpp"

namespace velloquin::model::engine {

// Writes a record's object: every member in declaration order, an absent
// optional as null. Nested records, enumerations, lists and optionals go
// through the writer's value rules.
template <Record T>
void write_record(json::Writer& w, const T& record) {
  w.begin_object();
  for_each_field<T>([&](const auto& f) {
    w.member(f.key, record.*(f.pointer));
    return true;
  });
  w.end_object();
}

// Writes only the members, into an object the caller has opened (a document
// envelope writes its own keys first).
template <Record T>
void write_record_members(json::Writer& w, const T& record) {
  for_each_field<T>([&](const auto& f) {
    w.member(f.key, record.*(f.pointer));
    return true;
  });
}

template <Enumeration E>
void write_enum(json::Writer& w, E value) {
  w.value(variant_text(value));
}

}  // namespace velloquin::model::engine

namespace velloquin::model {

// Found by argument-dependent lookup for every record and enumeration of the
// data model, so the writer takes them as values anywhere (members, lists, optionals).
template <engine::Record T>
void write_json_value(json::Writer& w, const T& record) {
  engine::write_record(w, record);
}

template <engine::Enumeration E>
void write_json_value(json::Writer& w, const E& value) {
  engine::write_enum(w, value);
}

template <engine::Record T>
std::string to_compact_json(const T& record) {
  json::Writer w(json::Style::compact);
  engine::write_record(w, record);
  return w.take();
}

template <engine::Record T>
std::string to_pretty_json(const T& record) {
  json::Writer w(json::Style::pretty);
  engine::write_record(w, record);
  return w.take();
}

}  // namespace velloquin::model
