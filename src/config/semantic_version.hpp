#pragma once

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace velloquin::config {

// A version in the MAJOR.MINOR.PATCH form, with the optional pre-release and build
// texts kept as they were written (without their '-' and '+').
struct SemanticVersion {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::string pre_release;
  std::string build;

  friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

// Reads a version text strictly: three numbers without leading zeros, then
// optionally "-" and dot-separated pre-release identifiers (numeric ones without
// leading zeros), then optionally "+" and dot-separated build identifiers; every
// identifier non-empty and made of ASCII letters, digits and '-'. The error is a
// short reason.
std::expected<SemanticVersion, std::string> parse_semantic_version(std::string_view text);

}  // namespace velloquin::config
