#pragma once

#include <string>
#include <string_view>

#include "config/app_config.hpp"

namespace velloquin::framework::web {

// The page the window shows in place of the interface when nothing answers at its address:
// on the window's own background colour, in a light text, it names the address it tried and
// how it goes on (by itself once the address answers, or with Reload in the context menu).
// It has no script, so the content-security policy lets all of it through, and its one style
// sheet is inline, which the policy allows.
std::string load_failure_page(std::string_view address, std::string_view reason, const config::Rgba& background);

// The text escaped for HTML content and attribute values.
std::string html_escaped(std::string_view text);

}  // namespace velloquin::framework::web
