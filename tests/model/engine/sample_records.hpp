/*
 * Declares small record types and an enum, then describes them to the engine through trait
 * specialisations that pair each JSON name with a member pointer or enum value. The tests rely on
 * the tuple order: it sets the order of written keys, the positions in the array form and which
 * missing field is reported first. The specialisations sit in velloquin::model because they belong
 * to templates of that namespace.
 */
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/engine/descriptor.hpp"
#include "model/engine/record_writer.hpp"

// Small records that exercise every member kind of the record engine.
namespace velloquin::model::engine::test {

// The writer finds records by argument-dependent lookup in their own namespace.
using model::write_json_value;

enum class Align { left, center, right };

struct Point {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

struct Sample {
  std::string name;
  std::uint32_t count = 0;
  // Empty is written as null, and both null and an absent key read back as empty.
  std::optional<double> rate;
  Align align = Align::left;
  std::vector<Point> points;
  friend bool operator==(const Sample&, const Sample&) = default;
};

struct Strict {
  std::uint8_t a = 0;
  std::optional<Point> tail;
};

}  // namespace velloquin::model::engine::test

namespace velloquin::model {

// Named storage for the span below, which only points at its elements. This order is also the one
// listed in the "expected one of" error.
inline constexpr std::array<EnumText<engine::test::Align>, 3> kAlignTexts{
    {{engine::test::Align::left, "left"},
     {engine::test::Align::center, "center"},
     {engine::test::Align::right, "right"}}};
template <>
struct EnumTraits<engine::test::Align> {
  static constexpr std::string_view type_name = "Align";
  static constexpr std::span<const EnumText<engine::test::Align>> texts = kAlignTexts;
};
template <>
struct RecordTraits<engine::test::Point> {
  static constexpr std::string_view name = "Point";
  static constexpr auto fields = std::make_tuple(engine::field("x", &engine::test::Point::x),
                                                 engine::field("y", &engine::test::Point::y));
};
template <>
struct RecordTraits<engine::test::Sample> {
  static constexpr std::string_view name = "Sample";
  static constexpr auto fields = std::make_tuple(engine::field("name", &engine::test::Sample::name),
                                                 engine::field("count", &engine::test::Sample::count),
                                                 engine::field("rate", &engine::test::Sample::rate),
                                                 engine::field("align", &engine::test::Sample::align),
                                                 engine::field("points", &engine::test::Sample::points));
};
template <>
struct RecordTraits<engine::test::Strict> {
  static constexpr std::string_view name = "Strict";
  static constexpr bool strict = true;
  // Only tail may be left out of the array form: [7] is accepted, while [] fails because a has no
  // default flag.
  static constexpr auto fields =
      std::make_tuple(engine::field("a", &engine::test::Strict::a),
                      engine::field("tail", &engine::test::Strict::tail, engine::FieldFlag::defaulted));
};

}  // namespace velloquin::model
