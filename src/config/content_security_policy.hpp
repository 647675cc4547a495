#pragma once

#include <span>
#include <string>
#include <vector>

namespace velloquin::config {

// One directive of a content-security policy: its name and its sources, in order.
struct CspDirective {
  std::string name;
  std::vector<std::string> sources;

  friend bool operator==(const CspDirective&, const CspDirective&) = default;
};

// The policy as one text: each directive as its name followed by its sources
// separated by single blanks, directives separated by "; ".
std::string content_security_policy_text(std::span<const CspDirective> directives);

}  // namespace velloquin::config
