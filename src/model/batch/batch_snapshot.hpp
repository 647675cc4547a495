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
#include "model/project/project_snapshot.hpp"

// The saved description of a batch: the defaults its jobs share and the jobs, each a
// whole project snapshot. All four records refuse keys they do not declare; reading
// checks form only, and every text is kept as it came, empty texts included.
namespace velloquin::model {

// What the preflight plans when a planned output already exists.
enum class CollisionPolicy : std::uint8_t {
  ask_before_run,
  skip_existing,
  replace_existing,
  numeric_suffix,
  fail
};

inline constexpr std::array<EnumText<CollisionPolicy>, 5> kCollisionPolicyTexts{{
    {CollisionPolicy::ask_before_run, "ask_before_run"},
    {CollisionPolicy::skip_existing, "skip_existing"},
    {CollisionPolicy::replace_existing, "replace_existing"},
    {CollisionPolicy::numeric_suffix, "numeric_suffix"},
    {CollisionPolicy::fail, "fail"},
}};

template <>
struct EnumTraits<CollisionPolicy> {
  static constexpr std::string_view type_name = "CollisionPolicy";
  static constexpr std::span<const EnumText<CollisionPolicy>> texts = kCollisionPolicyTexts;
};

static_assert(lists_variants_in_order(kCollisionPolicyTexts));

// Whether later jobs still run after a failed one.
// `continue` is a keyword; its enumerator carries an underscore.
enum class FailurePolicy : std::uint8_t { continue_, stop };

inline constexpr std::array<EnumText<FailurePolicy>, 2> kFailurePolicyTexts{{
    {FailurePolicy::continue_, "continue"},
    {FailurePolicy::stop, "stop"},
}};

template <>
struct EnumTraits<FailurePolicy> {
  static constexpr std::string_view type_name = "FailurePolicy";
  static constexpr std::span<const EnumText<FailurePolicy>> texts = kFailurePolicyTexts;
};

static_assert(lists_variants_in_order(kFailurePolicyTexts));

struct BatchDefaults {
  // The folder under which every job's outputs are planned.
  std::string outputRoot{};
  // The template of each job's output name, from literal text and {source}, {index}, {date}, {project}.
  std::string namingTemplate{};
  // What {date} yields, YYYY-MM-DD; never parsed as a date.
  std::string frozenDate{};
  CollisionPolicy collisionPolicy{};
  FailurePolicy failurePolicy{};

  friend bool operator==(const BatchDefaults&, const BatchDefaults&) = default;
};

// Per-job replacements of two defaults; each absent when the default applies.
struct BatchOutputOverride {
  std::optional<std::string> outputRoot{};
  std::optional<std::string> namingTemplate{};

  friend bool operator==(const BatchOutputOverride&, const BatchOutputOverride&) = default;
};

struct BatchJobSnapshot {
  // Unique within the batch (the store checks it).
  std::string id{};
  // What {project} yields; "project" when absent.
  std::optional<std::string> projectName{};
  ProjectSnapshot snapshot{};
  // Always held: a job read without one holds an override whose members are both
  // absent. Written always, as an object.
  BatchOutputOverride outputOverride{};

  friend bool operator==(const BatchJobSnapshot&, const BatchJobSnapshot&) = default;
};

struct BatchSnapshot {
  BatchDefaults defaults{};
  // In batch order: planned and run in this order.
  std::vector<BatchJobSnapshot> jobs{};

  friend bool operator==(const BatchSnapshot&, const BatchSnapshot&) = default;
};

template <>
struct RecordTraits<BatchDefaults> {
  static constexpr std::string_view name = "BatchDefaults";
  static constexpr bool strict = true;
  static constexpr auto fields =
      std::make_tuple(engine::field("outputRoot", &BatchDefaults::outputRoot),
                      engine::field("namingTemplate", &BatchDefaults::namingTemplate),
                      engine::field("frozenDate", &BatchDefaults::frozenDate),
                      engine::field("collisionPolicy", &BatchDefaults::collisionPolicy),
                      engine::field("failurePolicy", &BatchDefaults::failurePolicy));
};

template <>
struct RecordTraits<BatchOutputOverride> {
  static constexpr std::string_view name = "BatchOutputOverride";
  static constexpr bool strict = true;
  static constexpr auto fields =
      std::make_tuple(engine::field("outputRoot", &BatchOutputOverride::outputRoot),
                      engine::field("namingTemplate", &BatchOutputOverride::namingTemplate));
};

template <>
struct RecordTraits<BatchJobSnapshot> {
  static constexpr std::string_view name = "BatchJobSnapshot";
  static constexpr bool strict = true;
  // outputOverride may be left out of an object or off the end of an array (three
  // elements suffice), but is never null.
  static constexpr auto fields = std::make_tuple(
      engine::field("id", &BatchJobSnapshot::id),
      engine::field("projectName", &BatchJobSnapshot::projectName),
      engine::field("snapshot", &BatchJobSnapshot::snapshot),
      engine::field("outputOverride", &BatchJobSnapshot::outputOverride, engine::FieldFlag::defaulted));
};

template <>
struct RecordTraits<BatchSnapshot> {
  static constexpr std::string_view name = "BatchSnapshot";
  static constexpr bool strict = true;
  static constexpr auto fields = std::make_tuple(engine::field("defaults", &BatchSnapshot::defaults),
                                                 engine::field("jobs", &BatchSnapshot::jobs));
};

}  // namespace velloquin::model
