#pragma once

#include <cassert>

#include "json/writer.hpp"
#include "model/engine/record_writer.hpp"

// The named record writers of each style are one engine step each; these check the style they were given.
namespace velloquin::model::styles {

template <engine::Record T>
void write_compact(json::Writer& w, const T& record) {
  assert(!w.pretty());
  engine::write_record(w, record);
}

template <engine::Record T>
void write_pretty(json::Writer& w, const T& record) {
  assert(w.pretty());
  engine::write_record(w, record);
}

}  // namespace velloquin::model::styles
